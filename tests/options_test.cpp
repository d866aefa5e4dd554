#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

// The options read from the program's name and the arguments; the test fails unless reading
// them says the problem given ("" for none).
options read_from(const std::vector<const char *> &args, const std::string &problem) {
    std::vector<const char *> argv = {"zarvok"};
    argv.insert(argv.end(), args.begin(), args.end());
    options o;
    EXPECT_EQ(read_options(static_cast<int>(argv.size()), argv.data(), o), problem);
    return o;
}

TEST(options_test, the_command_line_takes_the_options_and_refuses_anything_else) {
    struct row {
        std::vector<const char *> args;
        std::string problem;
        bool help, version, mode_chosen;
        screen_mode mode;
    };
    const row rows[] = {
        {{}, "", false, false, false, FULL_SCREEN},
        {{"--help"}, "", true, false, false, FULL_SCREEN},
        {{"--version"}, "", false, true, false, FULL_SCREEN},
        {{"--window"}, "", false, false, true, IN_WINDOW},
        {{"--fullscreen"}, "", false, false, true, FULL_SCREEN},
        {{"--window", "--fullscreen"}, "", false, false, true, FULL_SCREEN},
        {{"--fullscreen", "--window"}, "", false, false, true, IN_WINDOW},
        {{"--x"}, "unknown option '--x'", false, false, false, FULL_SCREEN},
        {{"--window", "scores"}, "unknown option 'scores'", false, false, true, IN_WINDOW},
        {{"-h"}, "unknown option '-h'", false, false, false, FULL_SCREEN},
        {{"--help=no"}, "unknown option '--help=no'", false, false, false, FULL_SCREEN},
        {{""}, "unknown option ''", false, false, false, FULL_SCREEN},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args.empty() ? "no arguments" : r.args[0]);
        options o = read_from(r.args, r.problem);
        EXPECT_EQ(o.help, r.help);
        EXPECT_EQ(o.version, r.version);
        EXPECT_EQ(o.mode_chosen, r.mode_chosen);
        EXPECT_EQ(o.mode, r.mode);
    }
}

// What is played back, and whether games are recorded.
TEST(options_test, the_command_line_names_the_recording_to_play_back) {
    struct row {
        std::vector<const char *> args;
        std::string problem;
        std::string replay;
        bool timedemo, record;
    };
    const row rows[] = {
        {{}, "", "", false, true},
        {{"--no-record"}, "", "", false, false},
        {{"--replay", "a.zvr"}, "", "a.zvr", false, true},
        {{"--timedemo", "b.zvr"}, "", "b.zvr", true, true},
        {{"--replay", "a.zvr", "--timedemo", "b.zvr"}, "", "b.zvr", true, true},
        {{"--replay", "--window"}, "", "--window", false, true},
        {{"--window", "--replay"}, "option '--replay' needs a recording", "", false, true},
        {{"--timedemo"}, "option '--timedemo' needs a recording", "", false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args.empty() ? "no arguments" : r.args[0]);
        options o = read_from(r.args, r.problem);
        EXPECT_EQ(o.replay, r.replay);
        EXPECT_EQ(o.timedemo, r.timedemo);
        EXPECT_EQ(o.record, r.record);
    }
}

// The help names every key of the game and both files.
TEST(options_test, the_help_tells_the_options_the_keys_and_the_files) {
    std::string text = help();
    EXPECT_EQ(text.find(usage()), 0u);
    for (const char *said : {"--window",
                             "--fullscreen",
                             "--help",
                             "--version",
                             "Left / Right",
                             "Up / Down",
                             "Space",
                             "Enter",
                             "+ / -",
                             "9 / 0",
                             "Tab",
                             "M ",
                             "P ",
                             "F11 / Alt+Enter",
                             "Esc",
                             "~/.zarvok_score",
                             "zarvok/zarvok.cfg",
                             "--no-record",
                             "--replay FILE",
                             "--timedemo FILE",
                             "best-game.zvr",
                             "last-game.zvr"})
        EXPECT_NE(text.find(said), std::string::npos) << said;
}

// What --help and --version print is written whole, or the reason it could not be is told.
TEST(options_test, the_output_is_written_whole_or_why_not_is_told) {
    FILE *file = std::tmpfile();
    ASSERT_TRUE(file);
    EXPECT_EQ(print(file, help()), "");
    std::rewind(file);
    std::string back;
    for (int c; (c = std::fgetc(file)) != EOF;)
        back += static_cast<char>(c);
    EXPECT_EQ(back, help());
    std::fclose(file);
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    EXPECT_EQ(print(full, version()), "No space left on device");
    std::fclose(full);
}

} // namespace
