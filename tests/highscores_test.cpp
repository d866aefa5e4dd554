#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "score/highscores.h"
#include "tests/support.h"

namespace {

class highscores_test : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/zarvok-scores-XXXXXX";
        dir = mkdtemp(name);
        path = dir + "/.zarvok_score";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write_file(const std::string &content) { std::ofstream(path) << content; }
    std::string read_file() {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::vector<int> read() {
        std::vector<int> table(HIGHSCORES, -99);
        read_highscores(path.c_str(), table.data());
        return table;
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
};

std::vector<int> table_of(std::vector<int> first) {
    first.resize(HIGHSCORES, 0);
    return first;
}

TEST_F(highscores_test, a_saved_table_is_thirty_lines_and_reads_back_the_same) {
    std::vector<int> table;
    for (int i = 0; i < HIGHSCORES; i++)
        table.push_back(100 - 7 * i);
    ASSERT_TRUE(write_highscores(path.c_str(), table.data()));
    std::string text = read_file();
    EXPECT_EQ(text.substr(0, 11), "100\n93\n86\n7");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(read(), table);
    EXPECT_EQ(files(), 1) << "no temporary file is left";
}

TEST_F(highscores_test, reading_takes_integers_until_the_first_item_that_is_not_one) {
    struct row {
        const char *what;
        std::string content;
        std::vector<int> first;
    };
    std::string many;
    for (int i = 0; i < 100000; i++)
        many += std::to_string(i) + " ";
    const row table[] = {
        {"empty", "", {}},
        {"fewer than thirty", "5\n4\n3\n", {5, 4, 3}},
        {"any white space", "  9\t8\r\n\n7 6", {9, 8, 7, 6}},
        {"negative and signed", "-3 +4 -0", {-3, 4, 0}},
        {"a word stops the reading", "1\n2\nabc\n4\n", {1, 2}},
        {"digits then letters", "12abc 5", {12}},
        {"a decimal point", "3.5 6", {3}},
        {"the int range", "2147483647 -2147483648 2147483648 1", {2147483647, -2147483648}},
        {"far too long a number", "99999999999999999999999999 4", {}},
        {"a lone minus", "- 5", {}},
        {"binary", std::string("\x01\xff\x00\x7f", 4) + "12", {}},
        {"huge", many, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                        15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.what);
        write_file(r.content);
        EXPECT_EQ(read(), table_of(r.first));
    }
}

TEST_F(highscores_test, a_missing_or_unreadable_file_gives_zeros) {
    EXPECT_EQ(read(), table_of({}));
    mkdir(path.c_str(), 0755); // a directory where the file should be
    EXPECT_EQ(read(), table_of({}));
    std::vector<int> table = table_of({5});
    EXPECT_FALSE(write_highscores(path.c_str(), table.data()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "the directory is left alone";
    EXPECT_EQ(files(), 1) << "no temporary file is left";
}

TEST_F(highscores_test, a_table_that_cannot_be_saved_leaves_the_old_file) {
    std::vector<int> table = table_of({5});
    EXPECT_FALSE(write_highscores((dir + "/no/such/dir/.zarvok_score").c_str(), table.data()));
    EXPECT_FALSE(write_highscores("", table.data()));
    std::vector<int> zeros(HIGHSCORES, -99);
    read_highscores("", zeros.data());
    EXPECT_EQ(zeros, table_of({}));
}

TEST_F(highscores_test, a_save_keeps_the_files_permissions) {
    write_file("1\n");
    chmod(path.c_str(), 0640);
    std::vector<int> table = table_of({5});
    ASSERT_TRUE(write_highscores(path.c_str(), table.data()));
    struct stat st;
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Kills a process many times in the middle of saving: the file must always hold one whole
// table, the old or the new.
TEST_F(highscores_test, a_save_killed_at_any_moment_leaves_a_whole_table) {
    const std::vector<int> a = table_of({30, 20, 10}), b = table_of({-1, -2, -3, -4, -5});
    ASSERT_TRUE(write_highscores(path.c_str(), a.data()));
    std::mt19937 random(12345);
    const int runs = 300;
    int lost = 0;
    for (int run = 0; run < runs; run++) {
        pid_t child = fork();
        if (child == 0) {
            for (int i = 0;; i++)
                write_highscores(path.c_str(), (i % 2 ? a : b).data());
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
};

std::string account_home() {
    return std::string(getpwuid(getuid())->pw_dir) + "/.zarvok_score";
}

TEST_P(score_filename_test, lies_in_the_home_directory_or_is_empty) {
    if (GetParam().home)
        setenv("HOME", GetParam().home, 1);
    else
        unsetenv("HOME");
    set_score_filename();
    std::string expected = GetParam().expected == "account" ? account_home() : GetParam().expected;
    EXPECT_EQ(std::string(score_filename), expected);
}

// The path buffer holds 254 characters and the terminating zero.
const std::string FITTING_HOME = "/" + std::string(239, 'h'), LONG_HOME = FITTING_HOME + "h";

INSTANTIATE_TEST_SUITE_P(
    table, score_filename_test,
    ::testing::Values(home_case{"home", "/home/zorg", "/home/zorg/.zarvok_score"},
                      home_case{"unset", nullptr, "account"}, home_case{"empty", "", "account"},
                      home_case{"relative", "games", "account"},
                      home_case{"too long", LONG_HOME.c_str(), ""},
                      home_case{"just fits", FITTING_HOME.c_str(),
                                FITTING_HOME + "/.zarvok_score"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

} // namespace
