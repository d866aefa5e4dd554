#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "score/messenger.h"
#include "score/scorekeeper.h"
#include "sim/planet.h"
#include "tests/support.h"

namespace {

const rgb YELLOW{255, 255, 0};

class scorekeeper_test : public game_test {
  protected:
    void SetUp() override {
        game_test::SetUp();
        score_filename.clear(); // no file: a table of zeros
    }
};

// A scorekeeper with its file in a directory of its own.
class saving_test : public scorekeeper_test {
  protected:
    void SetUp() override {
        // The base set-up clears score_filename, so it has to run before the path is set below.
        scorekeeper_test::SetUp();
        // mkdtemp writes the name it chose over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/zarvok-keeper-XXXXXX";
        dir = mkdtemp(name);
        score_filename = dir + "/.zarvok_score";
    }
    void TearDown() override {
        // Cleared before the directory goes, so that the global doesn't keep naming a path that is
        // no longer there.
        score_filename.clear();
        std::filesystem::remove_all(dir);
        scorekeeper_test::TearDown();
    }
    // The whole file as text, to compare with lines(). A file that can't be opened gives an empty
    // string, which no table matches, as even a table of zeros has its lines.
    std::string file() {
        std::ifstream f(score_filename);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Ends a game with this score: entered, congratulated without a screen, saved.
    static void finish(scorekeeper &keeper, int score) {
        keeper.score = score;
        // Replaced before check(), which calls it when a score enters the table.
        keeper.congratulation = [](scorekeeper &, int) {};
        keeper.check();
    }
    std::string dir;
};

// The text of a saved table: one entry a line, padded with zeros to HIGHSCORES entries.
// lines({12}) is "12" followed by a "0" line for each remaining place.
std::string lines(std::vector<int> first) {
    first.resize(HIGHSCORES, 0);
    std::string text;
    for (int entry : first)
        text += std::to_string(entry) + "\n";
    return text;
}

TEST_F(scorekeeper_test, each_body_is_worth_its_points_and_announced) {
    struct row {
        int body, points;
        std::string message;
    };
    const std::string earth =
        "Comet hit EARTH! You taught that nasty Earthlings a lesson. Score: 10";
    const row table[] = {
        {0, -1, "Comet hit Sun. Score: -1"},   {1, 1, "Comet hit Mercury. Score: 1"},
        {2, 2, "Comet hit Venus. Score: 2"},   {3, 10, earth},
        {4, 5, "Comet hit Mars. Score: 5"},    {5, 3, "Comet hit Jupiter. Score: 3"},
        {6, 5, "Comet hit Saturn. Score: 5"},  {7, 7, "Comet hit Uranus. Score: 7"},
        {8, 9, "Comet hit Neptune. Score: 9"}, {9, 11, "Comet hit Pluto. Score: 11"},
    };
    // A new messenger and scorekeeper for each row, so the total equals the points of that one hit
    // and the message is the newest line.
    for (const row &r : table) {
        messenger m(background, buffer);
        scorekeeper s(background, buffer, &m);
        s.hit(r.body);
        EXPECT_EQ(s.score, r.points);
        EXPECT_EQ(s.hits, 1);
        EXPECT_EQ(m.lines[0], r.message);
        EXPECT_EQ(m.timers[0], 300);
    }
}

TEST_F(scorekeeper_test, the_message_carries_the_new_total) {
    messenger m(background, buffer);
    scorekeeper s(background, buffer, &m);
    s.hit(SUN);
    s.hit(EARTH);
    s.hit(SUN);
    EXPECT_EQ(s.score, 8);
    EXPECT_EQ(s.hits, 3);
    EXPECT_EQ(m.lines[0], "Comet hit Sun. Score: 8");
    EXPECT_EQ(m.lines[1], "Comet hit EARTH! You taught that nasty Earthlings a lesson. Score: 9");
    s.reset();
    EXPECT_EQ(s.score, 0);
    EXPECT_EQ(s.hits, 0);
}

TEST_F(scorekeeper_test, the_status_box_shows_score_and_comets_to_go_in_the_corner) {
    messenger m(background, buffer);
    scorekeeper s(background, buffer, &m);
    // Green shows which pixels display() touches: the box has to cover the bottom right corner and
    // leave the column left of x 884 and the row above y 728 as they were.
    clear_to_color(buffer, makecol(0, 255, 0));
    s.display();
    EXPECT_TRUE(shows_text(buffer, "Score : 0", 884, 728, YELLOW));
    EXPECT_TRUE(shows_text(buffer, "Comets to go : 15", 884, 738, YELLOW));
    EXPECT_EQ(colour_at(buffer, 1023, 767), in16(0, 0, 80)) << "the box is erased first";
    EXPECT_EQ(colour_at(buffer, 883, 740), in16(0, 255, 0));
    EXPECT_EQ(colour_at(buffer, 900, 727), in16(0, 255, 0));

    // Two hits on the Sun cost a point each and use up two comets: the score goes to -2 and 15 to
    // go becomes 13.
    s.hit(SUN);
    s.hit(SUN);
    s.display();
    EXPECT_TRUE(shows_text(buffer, "Score : -2", 884, 728, YELLOW));
    EXPECT_TRUE(shows_text(buffer, "Comets to go : 13", 884, 738, YELLOW));
}

struct entry_case {
    const char *what;
    std::vector<int> table; // the first entries; the rest are 0
    // The score to enter, and the index enter() should return for it: 0 is the top, -1 means it
    // did not get in.
    int score;
    int place;
    std::vector<int> after; // the first entries afterwards
};

// Lets GoogleTest print a failing case by its description. It stands in the namespace of
// entry_case so that argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &out, const entry_case &c) {
    return out << c.what;
}

class enter_test : public scorekeeper_test, public ::testing::WithParamInterface<entry_case> {};

TEST_P(enter_test, places_a_score_that_beats_the_last_entry) {
    messenger m(background, buffer);
    scorekeeper s(background, buffer, &m);
    const entry_case &c = GetParam();
    // Sets each entry, zeros included, so a case doesn't depend on what the constructor put in the
    // table.
    for (int i = 0; i < HIGHSCORES; i++)
        s.highscores[i] = i < static_cast<int>(c.table.size()) ? c.table[i] : 0;
    s.score = c.score;
    EXPECT_EQ(s.enter(), c.place);
    for (int i = 0; i < HIGHSCORES; i++)
        EXPECT_EQ(s.highscores[i], i < static_cast<int>(c.after.size()) ? c.after[i] : 0)
            << "entry " << i;
}

// A table with no free place, falling by one from the given score. With 30 entries full(40) runs
// from 40 to 11, so 11 only ties with the last entry and stays out, while 12 takes index 29.
std::vector<int> full(int from) {
    std::vector<int> t;
    for (int i = 0; i < HIGHSCORES; i++)
        t.push_back(from - i);
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    table, enter_test,
    ::testing::Values(
        entry_case{"zero does not beat an empty table", {}, 0, -1, {}},
        entry_case{"a first positive score", {}, 7, 0, {7}},
        entry_case{"equal to an entry goes below it", {9, 7, 5}, 7, 2, {9, 7, 7, 5}},
        entry_case{"a new best", {9, 7, 5}, 10, 0, {10, 9, 7, 5}},
        entry_case{"equal to the last does not enter", full(40), 11, -1, full(40)},
        entry_case{"the last entry drops out", full(40), 35, 6, {40, 39, 38, 37, 36, 35, 35, 34,
                                                                 33, 32, 31, 30, 29, 28, 27, 26,
                                                                 25, 24, 23, 22, 21, 20, 19, 18,
                                                                 17, 16, 15, 14, 13, 12}},
        entry_case{"at the very bottom", full(40), 12, 29, {40, 39, 38, 37, 36, 35, 34, 33,
                                                            32, 31, 30, 29, 28, 27, 26, 25,
                                                            24, 23, 22, 21, 20, 19, 18, 17,
                                                            16, 15, 14, 13, 12, 12}},
        entry_case{"a negative table takes zero", full(-1), 0, 0,
                   [] {
                       // Zero beats -1 and goes on top. The last entry, -30, drops out, which
                       // keeps the length at HIGHSCORES.
                       std::vector<int> t = full(-1);
                       t.insert(t.begin(), 0);
                       t.pop_back();
                       return t;
                   }()}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(scorekeeper_test, the_congratulation_hides_the_game_and_names_score_and_place) {
    messenger m(background, buffer);
    scorekeeper s(background, buffer, &m);
    s.score = 42;
    clear_to_color(buffer, makecol(0, 255, 0));
    s.congratulate(buffer, 0);
    EXPECT_TRUE(shows_text(buffer, "You achieved a highscore of 42, placed 0. Congratulations.",
                           512, 256, YELLOW, true));
    // Points far from the text: the green is gone there too, so the whole game is covered and not
    // just a box around the words.
    EXPECT_EQ(colour_at(buffer, 5, 5), in16(0, 0, 80));
    EXPECT_EQ(colour_at(buffer, 1000, 700), in16(0, 0, 80));
}

// A save that failed, or a table that is not kept, is said on the screen that follows, a red
// line under it, the home written as ~; a table kept and saved says nothing there.
TEST_F(scorekeeper_test, the_screens_say_when_the_table_is_not_kept_or_not_saved) {
    struct row {
        const char *what;
        bool kept;
        std::string problem;
        const char *line; // "" none
    };
    const std::string home = getenv("HOME") ? getenv("HOME") : "/root";
    const row rows[] = {
        {"kept and saved", true, "", ""},
        {"a save that failed", true, home + "/.zarvok_score: No space left on device",
         "The high scores could not be saved: ~/.zarvok_score: No space left on device"},
        {"elsewhere than the home", true, "/scores/.zarvok_score: Permission denied",
         "The high scores could not be saved: /scores/.zarvok_score: Permission denied"},
        {"a file that could not be read", false, home + "/.zarvok_score: not a regular file",
         "The high scores are not kept: ~/.zarvok_score: not a regular file"},
    };
    const rgb RED{255, 0, 0};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        messenger m(background, buffer);
        scorekeeper s(background, buffer, &m);
        s.score = 42;
        s.kept = r.kept;
        s.problem = r.problem;
        for (int screen = 0; screen < 2; screen++) {
            clear_to_color(buffer, makecol(0, 255, 0));
            if (screen == 0)
                s.congratulate(buffer, 3);
            else
                s.show_table(buffer);
            int y = screen == 0 ? 256 + 20 : 320 + 20;
            if (*r.line)
                EXPECT_TRUE(shows_text(buffer, r.line, 512, y, RED, true)) << screen;
            else
                EXPECT_EQ(colour_at(buffer, 512, y + 3),
                          screen == 0 ? in16(0, 0, 80) : in16(0, 0, 0))
                    << screen;
        }
    }
}

TEST_F(scorekeeper_test, the_table_screen_fades_from_bright_to_dim_yellow) {
    messenger m(background, buffer);
    scorekeeper s(background, buffer, &m);
    // Each entry differs, so a row drawn in the wrong place is noticed. Entry 29, for example, is
    // 10, drawn at y 320 in (110, 110, 0).
    for (int i = 0; i < HIGHSCORES; i++)
        s.highscores[i] = 300 - 10 * i;
    s.show_table(buffer);
    EXPECT_TRUE(shows_text(buffer, "Highscores:", 512, 10, {200, 200, 0}, true));
    for (int i = 0; i < HIGHSCORES; i++)
        EXPECT_TRUE(shows_text(buffer, std::to_string(300 - 10 * i).c_str(), 512, 30 + 10 * i,
                               {255 - 5 * i, 255 - 5 * i, 0}, true))
            << "entry " << i;
    EXPECT_EQ(colour_at(buffer, 5, 5), in16(0, 0, 0));
}

// Whatever ends the program while the congratulation shows (a signal, a closed terminal,
// `timeout`), the score is in the file already.
TEST_F(saving_test, a_score_is_in_the_file_before_its_congratulation_shows) {
    messenger m(background, buffer);
    scorekeeper s(background, buffer, &m);
    // Static, so that the lambda can write to it without a capture.
    static std::string at_congratulation;
    s.score = 12;
    s.congratulation = [](scorekeeper &, int) {
        std::ifstream f(score_filename);
        std::stringstream text;
        text << f.rdbuf();
        at_congratulation = text.str();
    };
    s.check();
    EXPECT_EQ(at_congratulation, lines({12}));
    EXPECT_EQ(file(), lines({12}));
}

// Two games played at once with one home directory: neither erases what the other entered,
// whichever saves first.
TEST_F(saving_test, two_games_at_once_keep_each_others_scores) {
    std::ofstream(score_filename) << lines({50});
    messenger m(background, buffer);
    // Both exist before either game ends, so neither starts out knowing the other's score. The
    // second's save has to bring in the 30 from the file, and the first's next save the 40.
    scorekeeper first(background, buffer, &m), second(background, buffer, &m);
    finish(first, 30);
    finish(second, 40);
    finish(first, 20);
    // Saving again with nothing new must not enter a score twice: the comparison below would show
    // a repeated 30 or 40.
    EXPECT_TRUE(second.save());
    EXPECT_TRUE(first.save());
    EXPECT_EQ(file(), lines({50, 40, 30, 20}));
    EXPECT_TRUE(first.unsaved.empty());
}

TEST_F(saving_test, a_file_that_cannot_be_read_is_never_written) {
    // A FIFO stands in for an unreadable file. Opening one to read normally blocks until a writer
    // comes, so a scorekeeper that simply opened it would hang here.
    mkfifo(score_filename.c_str(), 0600);
    messenger m(background, buffer);
    testing::internal::CaptureStderr();
    scorekeeper s(background, buffer, &m);
    s.report();
    finish(s, 12);
    EXPECT_TRUE(s.save()) << "nothing fails: the table is not kept, as the player was told";
    // One message for the report, the finished game and the extra save together.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zarvok: the high scores are not kept: " + score_filename + ": not a regular file\n");
    EXPECT_EQ(s.highscores[0], 12) << "the game goes on with its own table";
    struct stat st;
    // Still a FIFO: the save didn't replace it with a regular file either. lstat looks at the name
    // itself and follows no link.
    EXPECT_TRUE(lstat(score_filename.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(saving_test, a_failed_save_says_why_once_and_keeps_the_score_for_the_next) {
    score_filename = dir + "/gone/.zarvok_score";
    messenger m(background, buffer);
    scorekeeper s(background, buffer, &m);
    testing::internal::CaptureStderr();
    finish(s, 12);
    EXPECT_FALSE(s.save());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zarvok: the high scores could not be saved: " + dir +
                  "/gone: No such file or directory\n");
    mkdir((dir + "/gone").c_str(), 0700);
    EXPECT_TRUE(s.save());
    EXPECT_EQ(file(), lines({12}));
}

// The save before the congratulation failed: the congratulation says so, with the home as ~;
// once a later save is done, the screens say nothing more.
TEST_F(saving_test, a_failed_save_is_shown_on_the_screen_that_follows) {
    struct home_kept {
        std::string before = getenv("HOME") ? getenv("HOME") : "";
        ~home_kept() { setenv("HOME", before.c_str(), 1); }
    } kept_home;
    setenv("HOME", dir.c_str(), 1);
    score_filename = dir + "/gone/.zarvok_score";
    messenger m(background, buffer);
    scorekeeper s(background, buffer, &m);
    static BITMAP *shown;
    shown = buffer;
    s.score = 12;
    s.congratulation = [](scorekeeper &keeper, int place) { keeper.congratulate(shown, place); };
    testing::internal::CaptureStderr();
    s.check();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shows_text(buffer,
                           "The high scores could not be saved: ~/gone: No such file or directory",
                           512, 276, {255, 0, 0}, true));
    mkdir((dir + "/gone").c_str(), 0700);
    EXPECT_TRUE(s.save());
    EXPECT_EQ(s.trouble(), "");
    EXPECT_EQ(file(), lines({12}));
}

// A damaged file is said once, when it is read, though every save finds it so until the
// first replaces it; the file as it was is kept beside it.
TEST_F(saving_test, a_damaged_file_is_said_once_and_kept_aside) {
    std::ofstream(score_filename) << "5\nabc\n3\n";
    messenger m(background, buffer);
    testing::internal::CaptureStderr();
    scorekeeper s(background, buffer, &m);
    s.report();
    // The bad line takes up no place: 3 moves up to index 1, right behind 5.
    EXPECT_EQ(s.highscores[1], 3);
    // Two games, so two saves. The second finds a file already replaced, and the kept copy must
    // still hold the damaged text and not the table of the first save.
    finish(s, 4);
    finish(s, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zarvok: " + score_filename +
                  ": skipped 1 item that is not a score; the file as it was is kept as " +
                  score_filename + ".bad\n");
    EXPECT_EQ(file(), lines({5, 4, 3, 2}));
    std::ifstream bad(score_filename + ".bad");
    std::stringstream kept;
    kept << bad.rdbuf();
    EXPECT_EQ(kept.str(), "5\nabc\n3\n");
}

} // namespace
