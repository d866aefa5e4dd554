#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "score/highscores.h"
#include "tests/file_calls.h"
#include "tests/support.h"

using file_calls::bytes_read;
using file_calls::calls;
using file_calls::recording;

namespace {

std::vector<int> table_of(std::vector<int> first) {
    first.resize(HIGHSCORES, 0);
    return first;
}

class highscores_test : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/zarvok-scores-XXXXXX";
        dir = mkdtemp(name);
        path = dir + "/.zarvok_score";
    }
    void TearDown() override {
        for (const std::string &m : mounts)
            umount2(m.c_str(), MNT_DETACH);
        // A case may leave a folder read-only; anyone but the superuser must open it again
        // before its files can go.
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_directory() && !e.is_symlink())
                std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir);
    }

    void write_file(const std::string &content) { std::ofstream(path) << content; }
    std::string read_file(const std::string &name) {
        std::ifstream f(name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string read_file() { return read_file(path); }
    // Reads the table into a buffer with guards on both sides: reading must not write past
    // the thirty entries. The file must be whole unless `damage` is asked for.
    std::vector<int> read(std::string *damage = nullptr) {
        std::vector<int> guarded(HIGHSCORES + 4, -99);
        std::string said;
        EXPECT_EQ(read_highscores(path, guarded.data() + 2, said), "");
        if (damage)
            *damage = said;
        else
            EXPECT_EQ(said, "");
        for (int i : {0, 1, HIGHSCORES + 2, HIGHSCORES + 3})
            EXPECT_EQ(guarded[i], -99) << "written past the table";
        return std::vector<int>(guarded.begin() + 2, guarded.end() - 2);
    }
    bool write(const std::vector<int> &table) {
        return write_highscores(path, table.data()).empty();
    }
    // Saves a table over a file with the file calls recorded. Returns the rename that put the
    // new file in the old one's place, or calls.end(), and the new file's name in `temporary`.
    std::vector<std::string>::iterator recorded_save(std::string &temporary) {
        write_file("1\n");
        calls.clear();
        recording = true;
        bool saved = write(table_of({5}));
        recording = false;
        EXPECT_TRUE(saved);
        auto renamed = std::find_if(calls.begin(), calls.end(), [&](const std::string &c) {
            return c.rfind("rename ", 0) == 0 && c.size() > path.size() &&
                   c.compare(c.size() - path.size(), path.size(), path) == 0;
        });
        if (renamed != calls.end())
            temporary = renamed->substr(7, renamed->size() - 8 - path.size());
        return renamed;
    }
    // The files in the directory.
    int files() {
        int n = 0;
        DIR *d = opendir(dir.c_str());
        while (dirent *e = readdir(d))
            n += e->d_name[0] != '.' || std::string(e->d_name).size() > 2;
        closedir(d);
        return n;
    }

    std::string dir, path;
    std::vector<std::string> mounts;
};

std::string lines_of(const std::vector<int> &table) {
    std::string text;
    for (int entry : table)
        text += std::to_string(entry) + "\n";
    return text;
}

TEST_F(highscores_test, a_saved_table_is_thirty_lines_and_reads_back_the_same) {
    std::vector<int> table;
    for (int i = 0; i < HIGHSCORES; i++)
        table.push_back(100 - 7 * i);
    ASSERT_TRUE(write(table));
    std::string text = read_file();
    EXPECT_EQ(text.substr(0, 11), "100\n93\n86\n7");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(read(), table);
    EXPECT_EQ(files(), 1) << "no temporary file is left";
}

// What reading says of a damaged file: the items skipped, and where the file is kept.
std::string damage_text(const std::string &path, const std::string &skipped) {
    return path + ": skipped " + skipped + "; the file as it was is kept as " + path + ".bad";
}

TEST_F(highscores_test, reading_skips_what_is_not_a_score_and_says_so) {
    struct row {
        const char *what;
        std::string content;
        std::vector<int> first;
        const char *skipped; // as the damage names it; "" none
    };
    const char *one = "1 item that is not a score", *beyond = "what does not fit in a table";
    std::string thirty;
    for (int i = 0; i < HIGHSCORES; i++)
        thirty += std::to_string(i) + "\n";
    const std::vector<int> counted{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                   15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    const std::string spaces(LONGEST_FILE, ' ');
    const std::string padded = thirty + std::string(LONGEST_FILE - thirty.size(), ' ');
    const row table[] = {
        {"empty", "", {}, ""},
        {"fewer than thirty", "5\n4\n3\n", {5, 4, 3}, ""},
        {"any white space", "  9\t8\r\n\n\v\f7 6", {9, 8, 7, 6}, ""},
        {"negative and signed", "-3 +4 -0", {-3, 4, 0}, ""},
        {"the int range", "2147483647 -2147483648", {2147483647, -2147483648}, ""},
        {"a whole table", thirty, counted, ""},
        {"a word at the top", "abc\n1\n2\n", {1, 2}, one},
        {"a word in the middle", "1\n2\n3\n4\n5\ngarbage\n7\n", {1, 2, 3, 4, 5, 7}, one},
        {"a word at the end", "1\n2\n4\nabc", {1, 2, 4}, one},
        {"digits then letters", "12abc 5", {5}, one},
        {"a decimal point", "3.5 6", {6}, one},
        {"a lone minus", "- 5", {5}, one},
        {"out of the int range",
         "99999999999\n2147483648 -2147483649 1\n",
         {1},
         "3 items that are not scores"},
        {"far too long a number", "99999999999999999999999999 4", {4}, one},
        {"a NUL in a line", std::string("1\n2\n3\n\0\n5\n", 10), {1, 2, 3, 5}, one},
        {"binary", std::string("\x01\xff\x00\x7f", 4) + "12", {}, one},
        {"more than thirty", thirty + "30\n", counted, beyond},
        {"a word after the table", thirty + "x", counted, beyond},
        {"a word and more than thirty", "x\n" + thirty + "30", counted,
         "1 item that is not a score and what does not fit in a table"},
        {"white space after the table", thirty + "\n \n\t\n", counted, ""},
        {"a table padded to exactly the length read", padded, counted, ""},
        {"a table padded one byte past it", padded + " ", counted, beyond},
        {"a score one byte past it", padded + "7", counted, beyond},
        {"a table past what is read", spaces + "7 8\n", {}, beyond},
        // "1" ends just inside what is read, "23" runs past its end.
        {"an item cut where the reading ends", spaces.substr(3) + "1 23\n", {1}, beyond},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.what);
        write_file(r.content);
        std::string damage;
        EXPECT_EQ(read(&damage), table_of(r.first));
        EXPECT_EQ(damage, *r.skipped ? damage_text(path, r.skipped) : "");
    }
}

// A save reads the file again under the lock: a file of a gigabyte must cost no more than a
// table's reading.
TEST_F(highscores_test, a_huge_file_is_read_only_as_far_as_a_table_reaches) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1 << 30), 0); // sparse: it takes no room on the disk
    close(fd);
    bytes_read = 0;
    recording = true;
    std::string damage;
    std::vector<int> table = read(&damage);
    recording = false;
    EXPECT_LE(bytes_read, LONGEST_FILE + 1);
    EXPECT_EQ(table, table_of({}));
    EXPECT_EQ(damage, damage_text(path, "what does not fit in a table"));
}

TEST_F(highscores_test, a_table_that_cannot_be_saved_leaves_the_old_file) {
    std::vector<int> table = table_of({5});
    EXPECT_EQ(write_highscores(dir + "/no/such/dir/.zarvok_score", table.data()),
              dir + "/no: No such file or directory");
    EXPECT_EQ(write_highscores("", table.data()), "there is no home directory to keep it in");
    mkfifo(path.c_str(), 0600);
    std::vector<int> unsaved{5};
    std::vector<std::string> notices;
    EXPECT_EQ(save_highscores(path, table.data(), unsaved, notices), path + ": not a regular file");
    EXPECT_EQ(unsaved, std::vector<int>{5}) << "kept for a later save";
    struct stat st;
    EXPECT_TRUE(lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "left in place";
    EXPECT_EQ(files(), 2) << "no temporary file is left, only the lock";
    std::vector<int> zeros(HIGHSCORES, -99);
    std::string damage;
    EXPECT_EQ(read_highscores("", zeros.data(), damage), "");
    EXPECT_EQ(zeros, table_of({}));
}

// The data must be on the disk before the new file takes the old one's name: otherwise a
// power cut can leave the name on an empty file.
TEST_F(highscores_test, a_save_reaches_the_disk_before_it_replaces_the_file) {
    std::string temporary;
    auto renamed = recorded_save(temporary);
    ASSERT_NE(renamed, calls.end()) << "the file is not replaced by a rename";
    EXPECT_NE(std::find(calls.begin(), renamed, "fsync " + temporary), renamed)
        << "the new file is not flushed to the disk before the rename";
}

// A save holds its new file locked up to the rename: a save cleaning up meanwhile must not take
// it for one that a killed save left.
TEST_F(highscores_test, a_save_holds_its_new_file_locked_up_to_the_rename) {
    std::string temporary;
    auto renamed = recorded_save(temporary);
    ASSERT_NE(renamed, calls.end());
    EXPECT_EQ(renamed[-1], "held " + temporary);
}

// Kills a process many times in the middle of saving: the file must always hold one whole
// table, the old or the new.
TEST_F(highscores_test, a_save_killed_at_any_moment_leaves_a_whole_table) {
    const std::vector<int> a = table_of({30, 20, 10}), b = table_of({-1, -2, -3, -4, -5});
    ASSERT_TRUE(write(a));
    std::mt19937 random(12345);
    const int runs = 300;
    int lost = 0;
    for (int run = 0; run < runs; run++) {
        pid_t child = fork();
        if (child == 0) {
            for (int i = 0;; i++)
                write(i % 2 ? a : b);
        }
        usleep(std::uniform_int_distribution<int>(0, 3000)(random));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::vector<int> now = read();
        lost += now != a && now != b;
    }
    EXPECT_EQ(lost, 0);
    RecordProperty("saves_interrupted", runs);
    RecordProperty("tables_lost", lost);
    std::printf("%d saves interrupted, %d tables lost\n", runs, lost);
}

// What a run makes of one score file: it reads the table, enters a score of 77 and saves.
struct outcome {
    bool read;
    std::vector<int> table;
    bool saved;
    std::string problem; // of the reading, or else of the save
    std::string notices; // of the save, a line each
};

outcome read_and_save(const std::string &path) {
    outcome o;
    o.table.resize(HIGHSCORES);
    std::string damage;
    o.problem = read_highscores(path, o.table.data(), damage);
    o.read = o.problem.empty();
    std::vector<int> unsaved{77};
    std::vector<std::string> notices;
    if (o.read)
        o.problem = save_highscores(path, o.table.data(), unsaved, notices);
    o.saved = o.problem.empty();
    for (const std::string &notice : notices)
        o.notices += notice + "\n";
    return o;
}

const uid_t PLAYER = 65534; // nobody

// Runs read_and_save in a child process: as an unprivileged player if asked, since the
// superuser reads and writes whatever the permissions say. A child that hangs is stopped.
outcome as_player(bool unprivileged, const std::string &path) {
    std::string text = text_from_child([&] {
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(PLAYER) != 0 || setuid(PLAYER) != 0))
            _exit(1);
        outcome o = read_and_save(path);
        std::string said = std::to_string(o.read) + " " + std::to_string(o.saved);
        for (int entry : o.table)
            said += " " + std::to_string(entry);
        return said + "\n" + o.problem + "\n" + o.notices;
    });
    outcome o{};
    std::istringstream in(text);
    in >> o.read >> o.saved;
    o.table.resize(HIGHSCORES);
    for (int &entry : o.table)
        in >> entry;
    in.ignore(1);
    std::getline(in, o.problem);
    std::getline(in, o.notices, '\0');
    return o;
}

// A path as lstat sees it, and what it holds or points to.
std::string describe(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    char kind = S_ISREG(st.st_mode)    ? 'f'
                : S_ISLNK(st.st_mode)  ? 'l'
                : S_ISDIR(st.st_mode)  ? 'd'
                : S_ISFIFO(st.st_mode) ? 'p'
                                       : 'c';
    char mode[16];
    std::snprintf(mode, sizeof mode, " %04o ", st.st_mode & 07777);
    std::string what = kind + std::string(mode);
    if (S_ISREG(st.st_mode)) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        what += s.str();
    } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        what += std::string(target, n > 0 ? n : 0);
    }
    return what;
}

// A situation made in a directory: the score file's path and another file that must be left
// as it is ("" none); no path if it cannot be made here.
struct situation {
    std::string path, other;
};
using maker = situation (*)(const std::string &dir, std::vector<std::string> &mounts);

situation score_file(const std::string &dir, const char *content, mode_t mode) {
    std::string path = dir + "/.zarvok_score";
    std::ofstream(path) << content;
    chmod(path.c_str(), mode);
    return {path, ""};
}

situation linked_to(const std::string &dir, const std::string &target) {
    std::string path = dir + "/.zarvok_score";
    if (symlink(target.c_str(), path.c_str()) != 0)
        return {};
    return {path, target};
}

situation target_of_mode(const std::string &dir, const char *name, mode_t mode) {
    std::ofstream(dir + "/" + name) << "987\n";
    chmod((dir + "/" + name).c_str(), mode);
    return linked_to(dir, dir + "/" + name);
}

situation no_file(const std::string &dir, std::vector<std::string> &) {
    return {dir + "/.zarvok_score", ""};
}
situation players_file(const std::string &dir, std::vector<std::string> &) {
    return score_file(dir, "987 0 0", 0640);
}
situation set_id_sticky_file(const std::string &dir, std::vector<std::string> &) {
    return score_file(dir, "987", 07755);
}
situation unreadable_file(const std::string &dir, std::vector<std::string> &) {
    return score_file(dir, "987", 0);
}
situation fifo(const std::string &dir, std::vector<std::string> &) {
    mkfifo((dir + "/.zarvok_score").c_str(), 0600);
    return {dir + "/.zarvok_score", ""};
}
situation directory(const std::string &dir, std::vector<std::string> &) {
    mkdir((dir + "/.zarvok_score").c_str(), 0700);
    return {dir + "/.zarvok_score", ""};
}
situation link_to_zero(const std::string &dir, std::vector<std::string> &) {
    return linked_to(dir, "/dev/zero");
}
situation link_to_null(const std::string &dir, std::vector<std::string> &) {
    return linked_to(dir, "/dev/null");
}
situation link_to_file(const std::string &dir, std::vector<std::string> &) {
    return target_of_mode(dir, "elsewhere", 0644);
}
situation link_to_set_id_program(const std::string &dir, std::vector<std::string> &) {
    return target_of_mode(dir, "program", 04755);
}
situation read_only_directory(const std::string &dir, std::vector<std::string> &) {
    std::string ro = dir + "/ro";
    mkdir(ro.c_str(), 0755);
    situation made = score_file(ro, "987", 0644);
    chmod(ro.c_str(), 0555);
    return made;
}
situation full_file_system(const std::string &dir, std::vector<std::string> &mounts) {
    std::string full = dir + "/full";
    mkdir(full.c_str(), 0755);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=8k") != 0)
        return {};
    mounts.push_back(full);
    situation made = score_file(full, "987", 0644);
    std::ofstream filler(full + "/filler");
    for (int i = 0; i < 100000 && filler; i++)
        filler << std::string(1024, 'x') << std::flush;
    return made;
}
situation damaged_file(const std::string &dir, std::vector<std::string> &) {
    return score_file(dir, "987 x 0", 0640);
}
// The superuser's file in the player's home: the player may not give it a second name.
situation others_damaged_file(const std::string &dir, std::vector<std::string> &) {
    if (geteuid() != 0 || chown(dir.c_str(), PLAYER, PLAYER) != 0)
        return {};
    return score_file(dir, "987 x 0", 0644);
}
situation long_home(const std::string &dir, std::vector<std::string> &) {
    std::string home = dir + "/" + std::string(150, 'a');
    mkdir(home.c_str(), 0755);
    home += "/" + std::string(150 - dir.size(), 'b');
    mkdir(home.c_str(), 0755);
    return score_file(home, "987", 0644);
}

enum result {
    SAVED,     // read, and saved with the new score
    NOT_SAVED, // read, but the save failed and the file is as it was
    LEFT_ALONE // not read, not saved over: the table is zeros
};

struct file_case {
    const char *what;
    maker make;
    bool unprivileged; // run as an unprivileged player
    result ends;
    int first;                 // the first entry read (0: no file)
    const char *problem;       // the system's reason in the message ("" none)
    const char *after;         // the score file afterwards as describe() puts it ("" unchanged)
    const char *bad = nullptr; // its copy kept as damaged, as describe() puts it
};

TEST_F(highscores_test, every_kind_of_score_file_is_read_saved_or_left_alone) {
    umask(022);
    chmod(dir.c_str(), 0755); // the unprivileged player comes in
    const char *not_regular = "not a regular file", *denied = "Permission denied";
    const file_case cases[] = {
        {"no file yet", no_file, false, SAVED, 0, "", "f 0600 77\n0\n"},
        {"a file of the player's", players_file, false, SAVED, 987, "", "f 0640 "},
        {"a set-ID and sticky file", set_id_sticky_file, false, SAVED, 987, "", "f 0755 "},
        {"unreadable", unreadable_file, true, LEFT_ALONE, 0, denied, ""},
        {"a FIFO", fifo, false, LEFT_ALONE, 0, not_regular, ""},
        {"a directory", directory, false, LEFT_ALONE, 0, not_regular, ""},
        {"a link to /dev/zero", link_to_zero, false, LEFT_ALONE, 0, not_regular, ""},
        {"a link to /dev/null", link_to_null, false, LEFT_ALONE, 0, not_regular, ""},
        {"a link to a regular file", link_to_file, false, SAVED, 987, "", "f 0600 "},
        {"a link to a set-ID program", link_to_set_id_program, false, SAVED, 987, "", "f 0600 "},
        {"a read-only directory", read_only_directory, true, NOT_SAVED, 987, denied, ""},
        {"a full file system", full_file_system, false, NOT_SAVED, 987, "No space left on device",
         ""},
        {"a home path of 300 characters", long_home, false, SAVED, 987, "", "f 0644 "},
        {"a damaged file", damaged_file, false, SAVED, 987, "", "f 0640 ", "f 0640 987 x 0"},
        {"another's damaged file", others_damaged_file, true, SAVED, 987, "", "f 0644 ",
         "f 0600 987 x 0"},
    };
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string place = dir + "/" + std::to_string(&c - cases);
        mkdir(place.c_str(), 0755);
        situation made = c.make(place, mounts);
        if (made.path.empty()) {
            std::printf("skipped: %s (needs the superuser)\n", c.what);
            continue;
        }
        std::string before = describe(made.path), other_before = describe(made.other);
        outcome o = as_player(c.unprivileged, made.path);
        EXPECT_EQ(o.read, c.ends != LEFT_ALONE);
        EXPECT_EQ(o.saved, c.ends == SAVED);
        EXPECT_EQ(o.problem, *c.problem ? made.path + ": " + c.problem : "");
        std::vector<int> first;
        if (c.ends != LEFT_ALONE && c.first)
            first.push_back(c.first);
        if (c.ends == SAVED)
            first.push_back(77);
        EXPECT_EQ(o.table, table_of(first));
        std::string after = describe(made.path);
        EXPECT_EQ(*c.after ? after.substr(0, std::string(c.after).size()) : after,
                  *c.after ? c.after : before)
            << "a file not saved is left alone";
        if (c.ends == SAVED && c.first) {
            EXPECT_EQ(after.substr(7), lines_of(table_of({987, 77})));
        }
        EXPECT_EQ(describe(made.other), other_before) << "a link's target is left alone";
        EXPECT_EQ(describe(made.path + ".bad"), c.bad ? c.bad : "nothing");
        EXPECT_EQ(o.notices,
                  c.bad ? damage_text(made.path, "1 item that is not a score") + "\n" : "");
    }
}

// Games that save at the same moment each read what the one before wrote: every score they
// enter is in the file.
TEST_F(highscores_test, games_saving_at_once_lose_none_of_each_others_scores) {
    const int games = 6, rounds = 10;
    for (int round = 0; round < rounds; round++) {
        write_file(lines_of(std::vector<int>(HIGHSCORES, -1000)));
        int failed = children_failing(games, [&](int g, const std::function<void()> &go) {
            int table[HIGHSCORES];
            std::string damage;
            std::vector<std::string> notices;
            read_highscores(path, table, damage);
            // All at once, once every game has been started.
            go();
            std::vector<int> unsaved{100 + g, 200 + g};
            return save_highscores(path, table, unsaved, notices).empty() && notices.empty();
        });
        EXPECT_EQ(failed, 0);
        std::vector<int> table = read();
        for (int g = 0; g < games; g++)
            for (int entered : {100 + g, 200 + g})
                EXPECT_NE(std::find(table.begin(), table.end(), entered), table.end())
                    << "round " << round << ": " << entered << " is lost";
    }
}

TEST_F(highscores_test, a_save_enters_only_what_this_game_has_not_saved_yet) {
    write_file(lines_of(table_of({50, 40})));
    int mine[HIGHSCORES];
    std::string damage;
    std::vector<std::string> notices;
    ASSERT_EQ(read_highscores(path, mine, damage), "");
    // Another game saves 45 meanwhile; this one enters 60, then 30 in a later game.
    write_file(lines_of(table_of({50, 45, 40})));
    std::vector<int> unsaved{60};
    ASSERT_EQ(save_highscores(path, mine, unsaved, notices), "");
    EXPECT_TRUE(unsaved.empty());
    EXPECT_EQ(std::vector<int>(mine, mine + HIGHSCORES), table_of({60, 50, 45, 40}))
        << "the table becomes the file's";
    unsaved = {30};
    ASSERT_EQ(save_highscores(path, mine, unsaved, notices), "");
    EXPECT_EQ(read(), table_of({60, 50, 45, 40, 30}));
    EXPECT_EQ(notices, std::vector<std::string>{});

    // A save that fails keeps the scores for the next one.
    std::string later = dir + "/later/.zarvok_score";
    unsaved = {35};
    EXPECT_EQ(save_highscores(later, mine, unsaved, notices),
              dir + "/later: No such file or directory");
    EXPECT_EQ(unsaved, std::vector<int>{35});
    mkdir((dir + "/later").c_str(), 0700);
    ASSERT_EQ(save_highscores(later, mine, unsaved, notices), "");
    EXPECT_EQ(read_file(later), lines_of(table_of({35})));
}

bool save(const std::string &path, std::vector<int> unsaved, std::string &problem,
          std::vector<std::string> &notices) {
    int table[HIGHSCORES];
    problem = save_highscores(path, table, unsaved, notices);
    return problem.empty();
}

// Another game writes the file while this one saves (it went on without the lock, or this one
// did): just before this one looks at the file it is about to replace, and in the moment
// between that look and its rename. The table this one made from the file it read never goes
// back over the newer one: it is made again, and neither game's score is lost.
TEST_F(highscores_test, a_save_never_puts_back_a_table_older_than_the_file) {
    for (bool at_rename : {false, true}) {
        SCOPED_TRACE(at_rename ? "at the rename" : "before the look");
        write_file(lines_of(table_of({50})));
        int mine[HIGHSCORES];
        std::string damage;
        ASSERT_EQ(read_highscores(path, mine, damage), "");
        bool done = false;
        auto other_game = [&] {
            done = true;
            std::ofstream(path + ".theirs") << lines_of(table_of({50, 40}));
            std::rename((path + ".theirs").c_str(), path.c_str());
        };
        if (at_rename)
            file_calls::before_rename = [&](const std::string &, const std::string &to, unsigned) {
                if (!done && to == path)
                    other_game();
                return 0;
            };
        else
            file_calls::before_lock = [&](const std::string &locked) {
                if (!done && locked == path)
                    other_game();
            };
        std::vector<int> unsaved{60};
        std::vector<std::string> notices;
        EXPECT_EQ(save_highscores(path, mine, unsaved, notices), "");
        file_calls::reset();
        EXPECT_TRUE(done) << "the other game had no moment";
        EXPECT_EQ(read(), table_of({60, 50, 40}));
        EXPECT_EQ(std::vector<int>(mine, mine + HIGHSCORES), table_of({60, 50, 40}));
        EXPECT_TRUE(unsaved.empty());
        EXPECT_EQ(files(), 2) << "the file and the lock, no temporary";
    }
}

// With nothing of its own left to save, a save does not wait for a lock that another game
// holds: that game is saving the file.
TEST_F(highscores_test, a_save_with_nothing_to_save_does_not_wait_for_the_lock) {
    write_file(lines_of(table_of({9})));
    int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    int attempts = 0;
    file_calls::before_lock = [&](const std::string &locked) {
        attempts += locked == path + ".lock";
    };
    std::string problem;
    std::vector<std::string> notices;
    EXPECT_TRUE(save(path, {}, problem, notices)) << problem;
    file_calls::reset();
    EXPECT_EQ(attempts, 1) << "it waited for the lock";
    EXPECT_EQ(notices, std::vector<std::string>{});
    EXPECT_EQ(read_file(), lines_of(table_of({9})));
    close(lock);
}

// A damaged file is replaced only once it is kept aside, whatever was kept aside before.
TEST_F(highscores_test, a_damaged_file_is_kept_before_a_save_replaces_it) {
    std::string problem;
    std::vector<std::string> notices;
    write_file("older damage");
    ASSERT_TRUE(save(path, {}, problem, notices));
    write_file("4\n2\nabc\n1\n");
    ASSERT_TRUE(save(path, {3}, problem, notices));
    EXPECT_EQ(read_file(path + ".bad"), "4\n2\nabc\n1\n");
    EXPECT_EQ(read(), table_of({4, 3, 2, 1}));
    EXPECT_EQ(notices.back(), damage_text(path, "1 item that is not a score"));
    notices.clear();
    ASSERT_TRUE(save(path, {}, problem, notices));
    EXPECT_EQ(notices, std::vector<std::string>{}) << "a whole file is not damaged";
    EXPECT_EQ(read_file(path + ".bad"), "4\n2\nabc\n1\n") << "and is not kept aside";

    // Where it cannot be kept, the scores are saved all the same, and the player hears why.
    write_file("5 abc");
    std::filesystem::remove(path + ".bad");
    mkdir((path + ".bad").c_str(), 0700);
    notices.clear();
    EXPECT_TRUE(save(path, {6}, problem, notices)) << problem;
    EXPECT_EQ(notices, std::vector<std::string>{path +
                                                ": skipped 1 item that is not a score; the file "
                                                "as it was could not be kept: " +
                                                path + ".bad: Is a directory"});
    EXPECT_EQ(read(), table_of({6, 5}));
}

// What a file in the directory is, by name: "saving-AAAAAA" stands for
// ".zarvok_score.saving-AAAAAA".
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename();
        names.push_back(name.rfind(".zarvok_score.", 0) == 0 ? name.substr(14) : name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The new files of saves killed before their rename are removed by the next save; the new file
// of a save in progress, and files that only look like one, are left.
TEST_F(highscores_test, a_save_removes_what_killed_saves_left_and_nothing_else) {
    write_file(lines_of(table_of({9})));
    pid_t killed = fork();
    if (killed == 0) {
        // The save dies between writing its new file and the rename.
        file_calls::before_rename = [](const std::string &, const std::string &, unsigned) {
            raise(SIGKILL);
            return 0;
        };
        std::string problem;
        std::vector<std::string> notices;
        save(path, {8}, problem, notices);
        _exit(0);
    }
    int status;
    waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::vector<std::string> left = names_in(dir);
    ASSERT_EQ(left.size(), 3u) << "the file, the lock and the killed save's new file";
    EXPECT_EQ(left[2].substr(0, 7), "saving-");

    // A save in progress holds its new file locked.
    int progress = open((path + ".saving-Abc123").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(flock(progress, LOCK_EX), 0);
    for (const char *name : {".saving-", ".saving-abc", ".saving-abc1234", ".backup"})
        std::ofstream(path + name) << "keep";
    std::ofstream(dir + "/other.saving-ABCDEF") << "keep";
    mkdir((path + ".saving-Dir123").c_str(), 0700);
    ASSERT_EQ(symlink((path + ".backup").c_str(), (path + ".saving-Lnk123").c_str()), 0);

    std::string problem;
    std::vector<std::string> notices;
    ASSERT_TRUE(save(path, {7}, problem, notices));
    close(progress);
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{".zarvok_score", "backup", "lock", "other.saving-ABCDEF",
                                        "saving-", "saving-Abc123", "saving-Dir123",
                                        "saving-Lnk123", "saving-abc", "saving-abc1234"}));
    EXPECT_EQ(read(), table_of({9, 7}));
}
// The lock is a file of the player's own: a lock that another account takes on the home
// directory cannot stop a save, and one that a program takes on the lock itself and never
// releases holds a save back for a while, which then goes on and says so.
TEST_F(highscores_test, no_lock_held_for_good_holds_a_save_for_good) {
    write_file(lines_of(table_of({9})));
    int home = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(home, LOCK_SH), 0);
    outcome o = as_player(false, path);
    EXPECT_TRUE(o.saved) << o.problem;
    EXPECT_EQ(o.notices, "");
    EXPECT_EQ(describe(path + ".lock"), "f 0600 ");

    int lock = open((path + ".lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    o = as_player(false, path);
    EXPECT_TRUE(o.saved) << o.problem;
    EXPECT_EQ(o.notices, "the high scores were saved without their lock: " + path +
                             ".lock: held by another program for 5 seconds\n");
    EXPECT_EQ(read(), table_of({77, 77, 9}));
    close(lock);
    close(home);
}

// The superuser playing with a player's home (sudo -E) works with the player's rights: what it
// saves there is the player's, even over a file that an older run left the superuser's.
TEST_F(highscores_test, the_superuser_leaves_the_players_files_the_players) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    ASSERT_EQ(chown(dir.c_str(), PLAYER, PLAYER), 0);
    struct home_kept {
        std::string before = getenv("HOME") ? getenv("HOME") : "";
        ~home_kept() { setenv("HOME", before.c_str(), 1); }
    } kept;
    setenv("HOME", dir.c_str(), 1);
    auto owners = [](const std::string &name) {
        struct stat st;
        return lstat(name.c_str(), &st) == 0 ? std::make_pair(st.st_uid, st.st_gid)
                                             : std::make_pair(uid_t(-1), gid_t(-1));
    };
    std::string problem;
    std::vector<std::string> notices;
    ASSERT_TRUE(save(path, {5}, problem, notices)) << problem;
    EXPECT_EQ(owners(path), std::make_pair(PLAYER, gid_t(PLAYER))) << "a new file";
    EXPECT_EQ(owners(path + ".lock"), std::make_pair(PLAYER, gid_t(PLAYER)));
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(save(path, {6}, problem, notices)) << problem;
    EXPECT_EQ(owners(path), std::make_pair(PLAYER, gid_t(PLAYER))) << "a file replaced";
    EXPECT_EQ(describe(path), "f 0644 " + lines_of(table_of({6, 5})));
    // The superuser's own file there, which the player may not read, is the superuser's
    // business: it is neither read nor replaced.
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_FALSE(save(path, {7}, problem, notices));
    EXPECT_EQ(problem, path + ": Permission denied");
    EXPECT_EQ(owners(path), std::make_pair(uid_t(0), gid_t(0)));
    ASSERT_EQ(chown(path.c_str(), PLAYER, PLAYER), 0);
    outcome o = as_player(true, path);
    EXPECT_TRUE(o.saved) << o.problem;
    EXPECT_EQ(o.table, table_of({77, 6, 5}));
}

struct home_case {
    const char *what;
    const char *home; // nullptr: unset
    std::string expected;
};

std::ostream &operator<<(std::ostream &out, const home_case &c) {
    return out << c.what;
}

class score_filename_test : public ::testing::TestWithParam<home_case> {
  protected:
    void SetUp() override {
        const char *home = getenv("HOME");
        saved = home ? home : "";
        had_home = home != nullptr;
    }
    void TearDown() override {
        if (had_home)
            setenv("HOME", saved.c_str(), 1);
        else
            unsetenv("HOME");
    }
    std::string saved;
    bool had_home;
    kept_globals kept;
};

std::string account_home() {
    return std::string(getpwuid(getuid())->pw_dir) + "/.zarvok_score";
}

TEST_P(score_filename_test, lies_in_the_home_directory) {
    if (GetParam().home)
        setenv("HOME", GetParam().home, 1);
    else
        unsetenv("HOME");
    set_score_filename();
    std::string expected = GetParam().expected == "account" ? account_home() : GetParam().expected;
    EXPECT_EQ(score_filename, expected);
}

// Far longer than a path buffer of old; the system takes up to 4095 bytes.
const std::string LONG_HOME = "/" + std::string(4000, 'h');

INSTANTIATE_TEST_SUITE_P(
    table, score_filename_test,
    ::testing::Values(home_case{"home", "/home/zorg", "/home/zorg/.zarvok_score"},
                      home_case{"unset", nullptr, "account"}, home_case{"empty", "", "account"},
                      home_case{"relative", "games", "account"},
                      home_case{"long", LONG_HOME.c_str(), LONG_HOME + "/.zarvok_score"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

} // namespace
