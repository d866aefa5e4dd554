#include <allegro.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/choices.h"

namespace {

std::string read_file(const std::string &path) {
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
}

// A home and a configuration folder of the test's own, through HOME and XDG_CONFIG_HOME.
class choices_test : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto &[name, value] : saved) {
            const char *v = std::getenv(name);
            value = v ? v : "";
            was_set[name] = v != nullptr;
        }
        char pattern[] = "/tmp/zarvok-choices-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        folder = pattern;
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        file = folder + "/config/zarvok/zarvok.cfg";
    }

    void TearDown() override {
        for (auto &[name, value] : saved)
            if (was_set[name])
                setenv(name, value.c_str(), 1);
            else
                unsetenv(name);
        std::filesystem::remove_all(folder);
    }

    // The folder of the file, made as the game would.
    void make_folder() {
        ASSERT_EQ(mkdir((folder + "/config").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder + "/config/zarvok").c_str(), 0700), 0);
    }

    std::string folder, file;

  private:
    std::map<const char *, std::string> saved = {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}};
    std::map<const char *, bool> was_set;
};

TEST_F(choices_test, the_file_is_found_by_xdg_config_home_or_the_home_directory) {
    EXPECT_EQ(choices_filename(), file);
    // The rules of the desktop: a relative or empty XDG_CONFIG_HOME counts as none.
    for (const char *ignored : {"", "config"}) {
        setenv("XDG_CONFIG_HOME", ignored, 1);
        EXPECT_EQ(choices_filename(), folder + "/.config/zarvok/zarvok.cfg");
    }
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(choices_filename(), folder + "/.config/zarvok/zarvok.cfg");
}

// What the player or anything else left in the file's place: only the game's own words count,
// and nothing there stops the game.
TEST_F(choices_test, only_the_game_s_own_words_choose) {
    struct row {
        const char *what;
        std::string text;
        int chosen; // IN_WINDOW, FULL_SCREEN, or -1: none, the default holds
    };
    const row rows[] = {
        {"a window", "[screen]\nmode = window\n", IN_WINDOW},
        {"full screen", "[screen]\nmode = fullscreen\n", FULL_SCREEN},
        {"written by hand", "# mine\n[screen]\r\n  mode=window  \r\n", IN_WINDOW},
        {"empty", "", -1},
        {"another word", "[screen]\nmode = sideways\n", -1},
        {"no section", "mode = window\n", -1},
        {"another section", "[sound]\nmode = window\n", -1},
        {"not plain text", "[screen]\nmode = window\n# \xc3\xa9\xf0\x9f\x98\x80\n", -1},
        {"a NUL byte", std::string("[screen]\nmode = window\n\0", 24), -1},
    };
    make_folder();
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        write_file(file, r.text);
        for (screen_mode otherwise : {IN_WINDOW, FULL_SCREEN})
            EXPECT_EQ(remembered_mode(otherwise), r.chosen < 0 ? otherwise : r.chosen);
    }
}

TEST_F(choices_test, no_file_or_no_regular_file_chooses_nothing_and_never_blocks) {
    EXPECT_EQ(remembered_mode(FULL_SCREEN), FULL_SCREEN);
    make_folder();
    // Too long for the game's file: its words come after a page of blanks.
    write_file(file, std::string(5000, ' ') + "\n[screen]\nmode = window\n");
    EXPECT_EQ(remembered_mode(FULL_SCREEN), FULL_SCREEN);
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(remembered_mode(FULL_SCREEN), FULL_SCREEN);
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    EXPECT_EQ(remembered_mode(IN_WINDOW), IN_WINDOW);
}

TEST_F(choices_test, a_choice_is_kept_alone_in_a_private_file_and_read_back) {
    // The game's own settings of the library, in its configuration and over it as the sound's
    // are, stay out of the file and stay as they were.
    push_config_state();
    const char settings[] = "[sound]\nalsa_fragsize = 7\n";
    set_config_data(settings, sizeof settings - 1);
    const char over[] = "[sound]\nalsa_numfrags = 3\n";
    override_config_data(over, sizeof over - 1);
    EXPECT_EQ(remember_mode(IN_WINDOW), "");
    EXPECT_EQ(read_file(file), "[screen]\nmode = window\n");
    EXPECT_EQ(remembered_mode(FULL_SCREEN), IN_WINDOW);
    EXPECT_EQ(remember_mode(FULL_SCREEN), "");
    EXPECT_EQ(read_file(file), "[screen]\nmode = fullscreen\n");
    EXPECT_EQ(remembered_mode(IN_WINDOW), FULL_SCREEN);
    EXPECT_EQ(get_config_int("sound", "alsa_fragsize", 0), 7);
    EXPECT_EQ(get_config_int("sound", "alsa_numfrags", 0), 3);
    override_config_file(nullptr);
    pop_config_state();
    struct stat s;
    ASSERT_EQ(stat(file.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((folder + "/config").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0700u);
    // Nothing else was left beside it.
    EXPECT_EQ(std::system(("test $(ls -A '" + folder + "/config/zarvok' | wc -l) = 1").c_str()), 0);
}

TEST_F(choices_test, a_link_in_the_file_s_place_is_replaced_and_its_target_left_alone) {
    make_folder();
    std::string target = folder + "/elsewhere";
    write_file(target, "theirs\n");
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    EXPECT_EQ(remember_mode(IN_WINDOW), "");
    EXPECT_EQ(read_file(target), "theirs\n");
    struct stat s;
    ASSERT_EQ(lstat(file.c_str(), &s), 0);
    EXPECT_TRUE(S_ISREG(s.st_mode));
    EXPECT_EQ(remembered_mode(FULL_SCREEN), IN_WINDOW);
}

// As sudo -E runs it: root, with the player's home.
TEST_F(choices_test, the_superuser_leaves_what_it_makes_in_a_player_s_home_the_player_s) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser gives files away";
    const uid_t player = 4242;
    const gid_t group = 4243;
    ASSERT_EQ(chown(folder.c_str(), player, group), 0);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(remember_mode(IN_WINDOW), "");
    for (const char *made : {"/.config", "/.config/zarvok", "/.config/zarvok/zarvok.cfg"}) {
        SCOPED_TRACE(made);
        struct stat s;
        ASSERT_EQ(stat((folder + made).c_str(), &s), 0);
        EXPECT_EQ(s.st_uid, player);
        EXPECT_EQ(s.st_gid, group);
    }
}

// A folder of the file that is a link out of the home (to the superuser's folder, say, which a
// game run by the superuser with the player's home could write) keeps the choice from being
// kept, and nothing is made or written there.
TEST_F(choices_test, a_link_out_of_the_home_is_never_followed) {
    unsetenv("XDG_CONFIG_HOME");
    char pattern[] = "/tmp/zarvok-elsewhere-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    std::string elsewhere = pattern;
    write_file(elsewhere + "/zarvok.cfg", "[screen]\nmode = window\n");
    // As sudo -E plays: the superuser, with a player's home.
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(folder.c_str(), 4242, 4243), 0);
    }
    for (const char *linked : {"/.config", "/.config/zarvok"}) {
        SCOPED_TRACE(linked);
        std::filesystem::remove_all(folder + "/.config");
        if (std::string(linked) != "/.config") {
            ASSERT_EQ(mkdir((folder + "/.config").c_str(), 0700), 0);
            ASSERT_EQ(root ? chown((folder + "/.config").c_str(), 4242, 4243) : 0, 0);
        }
        ASSERT_EQ(symlink(elsewhere.c_str(), (folder + linked).c_str()), 0);
        EXPECT_EQ(remember_mode(FULL_SCREEN), folder + linked + ": leads out of the home");
        EXPECT_EQ(remembered_mode(FULL_SCREEN), FULL_SCREEN) << "read through the link";
        EXPECT_EQ(read_file(elsewhere + "/zarvok.cfg"), "[screen]\nmode = window\n");
        EXPECT_EQ(std::system(("test $(ls -A '" + elsewhere + "' | wc -l) = 1").c_str()), 0)
            << "something was made there";
    }
    std::filesystem::remove_all(elsewhere);
}

TEST_F(choices_test, a_folder_that_cannot_be_made_says_why) {
    // A file where the folder should be: nobody, root included, can make a folder in it.
    write_file(folder + "/config", "");
    std::string problem = remember_mode(IN_WINDOW);
    EXPECT_EQ(problem, folder + "/config: Not a directory");
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(remembered_mode(IN_WINDOW), IN_WINDOW);
}

} // namespace

TEST_F(choices_test, the_kind_of_full_screen_and_the_window_s_size_are_kept_with_the_mode) {
    screen_choice first;
    EXPECT_TRUE(remembered_choice() == first);
    screen_choice c;
    c.mode = IN_WINDOW;
    c.kind = VIDEO_MODE;
    c.window_width = 1440;
    c.window_height = 1080;
    ASSERT_EQ(remember_choice(c), "");
    EXPECT_TRUE(remembered_choice() == c);
    // A size that is no size counts as none: the first window's.
    for (const char *size : {"1440", "x1080", "0x768", "-5x9", "1440x1080x2", "99999x768"}) {
        std::FILE *f = std::fopen(choices_filename().c_str(), "w");
        std::fprintf(f, "[screen]\nmode = window\nwindow = %s\n", size);
        std::fclose(f);
        screen_choice read = remembered_choice();
        EXPECT_EQ(read.window_width, 0) << size;
        EXPECT_EQ(read.mode, IN_WINDOW) << size;
    }
}
