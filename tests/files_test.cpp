// The player's files: only regular files are opened, folders are made without leaving the home,
// files are replaced whole and durably, and only over what was read, locks hold whatever stands
// at their path, and the superuser playing with a player's home works with the player's rights.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "files/files.h"
#include "tests/file_calls.h"
#include "tests/support.h"

namespace {

// The home's owner in the superuser's tests: an account of no one's.
const uid_t PLAYER = 4242;
const gid_t GROUP = 4243;
// An unprivileged player, for what the superuser's rights would hide.
const uid_t NOBODY = 65534;

std::string text_of(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write(const std::string &path, const std::string &text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// What stands at a path, as lstat sees it: its kind and mode, then what a file holds or where
// a link points.
std::string describe(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    char mode[16];
    std::snprintf(mode, sizeof mode, " %04o", st.st_mode & 07777);
    if (S_ISREG(st.st_mode))
        return "f" + std::string(mode) + " " + text_of(path);
    if (S_ISLNK(st.st_mode))
        return "l " + std::filesystem::read_symlink(path).string();
    return (S_ISDIR(st.st_mode) ? "d" : S_ISFIFO(st.st_mode) ? "p" : "other") + std::string(mode);
}

std::pair<uid_t, gid_t> owner_of(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return {uid_t(-1), gid_t(-1)};
    return {st.st_uid, st.st_gid};
}

// The names in a folder that are new files of saves.
std::vector<std::string> temporaries_in(const std::string &folder) {
    std::vector<std::string> found;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(".saving-") != std::string::npos)
            found.push_back(e.path().filename());
    return found;
}

// Runs `work` in a child process, as an unprivileged player when the tests run as the
// superuser (whose rights pass every permission): its exit status.
int as_nobody(const std::function<int()> &work) {
    pid_t child = fork();
    if (child == 0) {
        alarm(20);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(99);
        _exit(work());
    }
    int status;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Counts the openings of the files it watches, which a look that opens nothing never makes.
class open_watch {
  public:
    void watch(const std::string &path) {
        if (fd < 0)
            fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_DONT_FOLLOW);
    }
    int opened() {
        int n = 0;
        alignas(inotify_event) char events[4096];
        ssize_t got;
        while (fd >= 0 && (got = ::read(fd, events, sizeof events)) > 0)
            for (char *e = events; e < events + got;) {
                auto *event = reinterpret_cast<inotify_event *>(e);
                n += (event->mask & IN_OPEN) != 0;
                e += sizeof(inotify_event) + event->len;
            }
        return n;
    }
    ~open_watch() {
        if (fd >= 0)
            close(fd);
    }

  private:
    int fd = -1;
};

// A socket's name in the file system, left once the socket is closed.
void make_socket(const std::string &path) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << path;
    close(s);
}

// A home of the test's own in HOME, and a folder outside it.
class files_test : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *h = std::getenv("HOME");
        had_home = h != nullptr;
        saved_home = h ? h : "";
        home = made();
        outside = made();
        setenv("HOME", home.c_str(), 1);
        umask_before = umask(022);
    }
    void TearDown() override {
        file_calls::reset();
        umask(umask_before);
        if (had_home)
            setenv("HOME", saved_home.c_str(), 1);
        else
            unsetenv("HOME");
        for (const std::string &folder : folders) {
            std::error_code ignored;
            for (const auto &e : std::filesystem::recursive_directory_iterator(folder, ignored))
                if (e.is_directory() && !e.is_symlink())
                    chmod(e.path().c_str(), 0700);
            std::filesystem::remove_all(folder, ignored);
        }
    }
    std::string made() {
        char name[] = "/tmp/zarvok-files-XXXXXX";
        folders.push_back(mkdtemp(name));
        chmod(folders.back().c_str(), 0755);
        return folders.back();
    }
    // A path written with ~ for the home and ^ for the folder outside it.
    std::string at(const std::string &path) const {
        if (!path.empty() && path[0] == '~')
            return home + path.substr(1);
        if (!path.empty() && path[0] == '^')
            return outside + path.substr(1);
        return path;
    }

    std::string home, outside;
    std::vector<std::string> folders;
    bool had_home;
    std::string saved_home;
    mode_t umask_before;
};

struct reading_case {
    const char *what;
    std::function<void(const std::string &path)> make;
    std::string path;                    // read, with ~ for the home
    size_t longest;                      // asked for
    std::optional<std::string> contents; // what is read; nullopt: no file
    std::string problem;                 // the message, with ~ for the home; "" none
    std::string watched = "";            // what must never be opened, with ~ for the home
    bool needs_the_superuser = false;
};

TEST_F(files_test, only_a_regular_file_is_read_up_to_the_length_asked_and_nothing_else_opened) {
    const std::string bytes("a\0b\xff\n", 5);
    auto file = [](std::string text) { return [text](const std::string &p) { write(p, text); }; };
    auto linked = [this](std::function<void(const std::string &)> target) {
        return [this, target](const std::string &p) {
            target(outside + "/target");
            ASSERT_EQ(symlink((outside + "/target").c_str(), p.c_str()), 0);
        };
    };
    auto fifo = [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); };
    auto device = [](const std::string &p) {
        ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0); // a null device
    };
    auto nothing = [](const std::string &) {};
    const std::string not_regular = "~/f: not a regular file";
    const reading_case cases[] = {
        {"no file", nothing, "~/f", 100, std::nullopt, ""},
        {"no folder", nothing, "~/no/f", 100, std::nullopt, ""},
        {"a file", file("12 34\n"), "~/f", 100, "12 34\n", ""},
        {"an empty file", file(""), "~/f", 100, "", ""},
        {"longer than asked", file("abcdefgh"), "~/f", 5, "abcde", ""},
        {"exactly as long as asked", file("abcde"), "~/f", 5, "abcde", ""},
        {"any bytes", file(bytes), "~/f", 100, bytes, ""},
        {"a link to a file", linked(file("linked")), "~/f", 100, "linked", ""},
        {"a FIFO", fifo, "~/f", 100, std::nullopt, not_regular, "~/f"},
        {"a link to a FIFO", linked(fifo), "~/f", 100, std::nullopt, not_regular, "^/target"},
        {"a socket", make_socket, "~/f", 100, std::nullopt, not_regular, "~/f"},
        {"a folder", [](const std::string &p) { mkdir(p.c_str(), 0700); }, "~/f", 100, std::nullopt,
         not_regular},
        {"a device", device, "~/f", 100, std::nullopt, not_regular, "~/f", true},
        {"a link to a device", linked(device), "~/f", 100, std::nullopt, not_regular, "^/target",
         true},
        {"a file where a folder should be", [](const std::string &p) { write(p, ""); }, "~/f/g",
         100, std::nullopt, "~/f: Not a directory"},
    };
    for (const reading_case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_the_superuser && geteuid() != 0)
            continue;
        std::string path = at(c.path);
        std::filesystem::remove_all(home + "/f");
        std::filesystem::remove_all(outside + "/target");
        c.make(home + "/f");
        open_watch watch;
        if (!c.watched.empty())
            watch.watch(at(c.watched));
        std::optional<std::string> contents = "left over";
        std::string problem = read_file(path, c.longest, contents);
        std::string expected = c.problem.empty() ? "" : home + c.problem.substr(1);
        EXPECT_EQ(problem, expected);
        EXPECT_EQ(contents, c.contents);
        EXPECT_EQ(watch.opened(), 0) << "opened";
    }
}

TEST_F(files_test, a_file_that_the_player_may_not_read_says_so) {
    write(home + "/f", "secret", 0600);
    EXPECT_EQ(as_nobody([&] {
                  std::optional<std::string> contents;
                  return read_file(home + "/f", 100, contents) == home + "/f: Permission denied"
                             ? 0
                             : 1;
              }),
              geteuid() == 0 ? 0 : 1);
}

struct folder_case {
    const char *what;
    std::function<void(const std::string &home, const std::string &outside)> set_up;
    std::string path;                  // of the file, ~ for the home and ^ for outside it
    std::string problem;               // the whole message, written so; "" none
    std::vector<std::string> made;     // folders there afterwards, of mode 0700
    std::vector<std::string> not_made; // paths still not there afterwards
};

TEST_F(files_test, folders_are_made_private_and_never_through_a_link_out_of_the_home) {
    auto link = [](const std::string &target, const std::string &name) {
        return [=](const std::string &h, const std::string &o) {
            std::string t = target[0] == '~'   ? h + target.substr(1)
                            : target[0] == '^' ? o + target.substr(1)
                                               : target;
            mkdir((h + "/real").c_str(), 0755);
            mkdir((h + "/a").c_str(), 0755);
            mkdir((o + "/real").c_str(), 0755);
            std::string at = (name[0] == '^' ? o : h) + name.substr(1);
            ASSERT_EQ(symlink(t.c_str(), at.c_str()), 0);
        };
    };
    auto nothing = [](const std::string &, const std::string &) {};
    const std::string out = ": leads out of the home";
    const folder_case cases[] = {
        {"missing folders", nothing, "~/a/b/c/f", "", {"~/a", "~/a/b", "~/a/b/c"}, {}},
        {"folders there already", link("real", "~/l"), "~/a/b/f", "", {"~/a/b"}, {}},
        {"a link to a folder in the home", link("real", "~/l"), "~/l/x/f", "", {"~/real/x"}, {}},
        {"an absolute link in the home", link("~/real", "~/l"), "~/l/x/f", "", {"~/real/x"}, {}},
        {"a link to the home itself", link(".", "~/l"), "~/l/x/f", "", {"~/x"}, {}},
        {"a link out of the home", link("^/real", "~/l"), "~/l/x/f", "~/l" + out, {}, {"^/real/x"}},
        {"a link out of the home, deeper",
         link("^/real", "~/a/l"),
         "~/a/l/x/f",
         "~/a/l" + out,
         {},
         {"^/real/x"}},
        {"a link to a link out of the home",
         [&](const std::string &h, const std::string &o) {
             link("^/real", "~/out")(h, o);
             ASSERT_EQ(symlink("out", (h + "/in").c_str()), 0);
         },
         "~/in/x/f",
         "~/in" + out,
         {},
         {"^/real/x"}},
        {"up out of the home",
         link("^/real", "^/l"),
         "~/../" + outside.substr(5) + "/x/f",
         "~/.." + out,
         {},
         {"^/x"}},
        {"a file in the way",
         [](const std::string &h, const std::string &) { write(h + "/a", ""); },
         "~/a/b/f",
         "~/a: Not a directory",
         {},
         {}},
        {"outside the home, through a link",
         link("^/real", "^/l"),
         "^/l/x/f",
         "",
         {"^/real/x"},
         {}},
    };
    for (const folder_case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &folder : {home, outside})
            for (const auto &e : std::filesystem::directory_iterator(folder))
                std::filesystem::remove_all(e.path());
        c.set_up(home, outside);
        std::string problem = make_folders(at(c.path));
        EXPECT_EQ(problem, c.problem.empty() ? "" : at(c.problem));
        for (const std::string &m : c.made)
            EXPECT_EQ(describe(at(m)), "d 0700") << m;
        for (const std::string &m : c.not_made)
            EXPECT_EQ(describe(at(m)), "nothing") << m;
        EXPECT_EQ(describe(at(c.path)), "nothing") << "the file itself is not made";
    }
}

struct replace_case {
    const char *what;
    std::function<void(const std::string &path, const std::string &outside)> set_up;
    mode_t mode;         // asked for a new file
    const char *after;   // describe() of the path afterwards; "" unchanged
    const char *problem; // the reason after the path; "" none
    const char *target;  // describe() of ^/target afterwards: left alone; nullptr no target
};

TEST_F(files_test, a_file_is_replaced_whole_keeping_its_mode_and_a_link_is_not_written_through) {
    umask(077); // the mode asked for holds whatever the player's mask
    auto file = [](const char *text, mode_t mode) {
        return [=](const std::string &p, const std::string &) { write(p, text, mode); };
    };
    auto linked = [](bool folder) {
        return [=](const std::string &p, const std::string &o) {
            if (folder) {
                mkdir((o + "/target").c_str(), 0755);
                chmod((o + "/target").c_str(), 0755);
            } else
                write(o + "/target", "theirs", 0644);
            ASSERT_EQ(symlink((o + "/target").c_str(), p.c_str()), 0);
        };
    };
    auto nothing = [](const std::string &, const std::string &) {};
    const std::string bytes("new\0\n", 5);
    const replace_case cases[] = {
        {"no file yet", nothing, 0600, "f 0600 new", "", nullptr},
        {"no file yet, another mode", nothing, 0644, "f 0644 new", "", nullptr},
        {"a file", file("old", 0640), 0600, "f 0640 new", "", nullptr},
        {"a set-ID and sticky file", file("old", 07755), 0600, "f 0755 new", "", nullptr},
        {"a link to a file", linked(false), 0600, "f 0600 new", "", "f 0644 theirs"},
        {"a link to a folder", linked(true), 0600, "f 0600 new", "", "d 0755"},
        {"a dangling link",
         [](const std::string &p, const std::string &o) {
             ASSERT_EQ(symlink((o + "/gone").c_str(), p.c_str()), 0);
         },
         0600, "f 0600 new", "", nullptr},
        {"a FIFO", [](const std::string &p, const std::string &) { mkfifo(p.c_str(), 0644); }, 0600,
         "f 0600 new", "", nullptr},
        {"a folder", [](const std::string &p, const std::string &) { mkdir(p.c_str(), 0755); },
         0600, "", "Is a directory", nullptr},
    };
    for (const replace_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = home + "/f";
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(outside + "/target");
        c.set_up(path, outside);
        std::string before = describe(path);
        open_watch watch;
        watch.watch(path);
        std::string problem = replace_file(path, bytes, c.mode);
        EXPECT_EQ(problem, *c.problem ? path + ": " + c.problem : "");
        EXPECT_EQ(describe(path), *c.after ? c.after + bytes.substr(3) : before);
        if (c.target) {
            EXPECT_EQ(describe(outside + "/target"), c.target);
        }
        EXPECT_EQ(temporaries_in(home), std::vector<std::string>{});
        EXPECT_EQ(watch.opened(), 0) << "what stood there was opened";
    }
    EXPECT_EQ(replace_file(home + "/no/f", "x"), home + "/no: No such file or directory");
}

// The file-size limit lets the first write through short, then fails the next: the reason is
// the limit's, not whatever the last failed call before it left.
TEST_F(files_test, a_write_cut_short_names_its_true_cause) {
    std::string path = home + "/f";
    write(path, "old", 0600);
    for (rlim_t limit : {0, 1, 10}) {
        SCOPED_TRACE(limit);
        std::string problem = text_from_child([&] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
            errno = EEXIST; // a reason left over from before
            return replace_file(path, std::string(100, 'x'));
        });
        EXPECT_EQ(problem, path + ": File too large");
        EXPECT_EQ(text_of(path), "old");
        EXPECT_EQ(temporaries_in(home), std::vector<std::string>{});
    }
}

// The data on the disk before the new file takes the old one's name (otherwise a power cut
// can leave the name on an empty file), and the folder after the rename, which it holds.
TEST_F(files_test, a_new_file_reaches_the_disk_before_the_rename_and_its_folder_after) {
    std::string path = home + "/f";
    write(path, "old");
    file_calls::recording = true;
    ASSERT_EQ(replace_file(path, "new"), "");
    file_calls::recording = false;
    const std::vector<std::string> &calls = file_calls::calls;
    auto renamed = std::find_if(calls.begin(), calls.end(), [&](const std::string &c) {
        return c.rfind("rename ", 0) == 0 && c.size() > path.size() &&
               c.compare(c.size() - path.size(), path.size(), path) == 0;
    });
    ASSERT_NE(renamed, calls.end()) << "no rename onto the file";
    std::string temporary = renamed->substr(7, renamed->size() - 8 - path.size());
    EXPECT_NE(std::find(calls.begin(), renamed, "fsync " + temporary), renamed)
        << "the new file is not flushed before the rename";
    EXPECT_EQ(renamed[-1], "held " + temporary)
        << "a save cleaning up could take the new file for a killed save's";
    EXPECT_NE(std::find(renamed, calls.end(), "fsync " + home), calls.end())
        << "the folder is not flushed after the rename";
}

struct unchanged_case {
    const char *what;
    std::optional<std::string> before;                  // the file as read; nullopt: none
    std::function<void(const std::string &)> meanwhile; // what another program does then
    unsigned moment; // 0: before the save; or at its rename of this kind
    bool supported;  // the file system can exchange and not replace
    bool changed;
    std::optional<std::string> after; // nullopt: no file
};

TEST_F(files_test, a_file_is_replaced_only_if_no_other_program_changed_it_since_it_was_read) {
    std::string path = home + "/f";
    // Another program replaces the file as a save does: whole, by a rename.
    auto theirs = [](const std::string &p) {
        write(p + ".theirs", "theirs");
        ASSERT_EQ(rename((p + ".theirs").c_str(), p.c_str()), 0);
    };
    auto removed = [](const std::string &p) { unlink(p.c_str()); };
    auto nothing = [](const std::string &) {};
    const std::string longer = std::string(10, 'a') + "beyond";
    const unchanged_case cases[] = {
        {"unchanged", "old", nothing, 0, true, false, "mine"},
        {"no file, and still none", std::nullopt, nothing, 0, true, false, "mine"},
        {"replaced before", "old", theirs, 0, true, true, "theirs"},
        {"made before", std::nullopt, theirs, 0, true, true, "theirs"},
        {"removed before", "old", removed, 0, true, true, std::nullopt},
        {"replaced at the moment of the rename", "old", theirs, RENAME_EXCHANGE, true, true,
         "theirs"},
        {"made at the moment of the rename", std::nullopt, theirs, RENAME_NOREPLACE, true, true,
         "theirs"},
        {"unchanged, on a file system that cannot exchange", "old", nothing, 0, false, false,
         "mine"},
        {"no file, on a file system that cannot exchange", std::nullopt, nothing, 0, false, false,
         "mine"},
        {"made, on a file system that cannot exchange", std::nullopt, theirs, 0, false, true,
         "theirs"},
        {"the same as far as it is read", longer.substr(0, 10), nothing, 0, true, false, "mine"},
    };
    for (const unchanged_case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        if (c.before)
            write(path, c.before == longer.substr(0, 10) ? longer : *c.before);
        if (c.moment == 0)
            c.meanwhile(path);
        bool done = false;
        file_calls::before_rename = [&](const std::string &, const std::string &to,
                                        unsigned flags) {
            if (!c.supported && flags)
                return EINVAL;
            if (c.moment && flags == c.moment && to == path && !done) {
                c.meanwhile(path);
                done = true;
            }
            return 0;
        };
        bool changed = !c.changed;
        EXPECT_EQ(replace_unchanged(path, "mine", c.before, 10, changed), "");
        file_calls::before_rename = nullptr;
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(describe(path),
                  c.after ? "f 0" + std::string(c.after == "mine" && !c.before ? "600 " : "644 ") +
                                *c.after
                          : "nothing");
        EXPECT_EQ(temporaries_in(home), std::vector<std::string>{});
    }
}

// The new files of saves killed before their rename go; the new file of a save in progress,
// and what only looks like one, stay.
TEST_F(files_test, what_killed_saves_left_goes_and_nothing_else) {
    std::string path = home + "/f";
    write(path, "old");
    const std::string stale = path + ".saving-Abc123", live = path + ".saving-Def456";
    write(stale, "killed");
    write(live, "in progress");
    int progress = open(live.c_str(), O_RDONLY);
    ASSERT_EQ(flock(progress, LOCK_EX), 0);
    const std::vector<std::string> kept = {".saving-",       ".saving-abc",    ".saving-abc1234",
                                           ".saving-Dir123", ".saving-Lnk123", ".saving-Fif123"};
    for (const char *name : {".saving-", ".saving-abc", ".saving-abc1234"})
        write(path + name, "keep");
    write(home + "/other.saving-ABCDEF", "keep");
    mkdir((path + ".saving-Dir123").c_str(), 0700);
    ASSERT_EQ(symlink(live.c_str(), (path + ".saving-Lnk123").c_str()), 0);
    ASSERT_EQ(mkfifo((path + ".saving-Fif123").c_str(), 0600), 0);
    open_watch watch;
    watch.watch(path + ".saving-Fif123");
    ASSERT_EQ(replace_file(path, "new"), "");
    close(progress);
    EXPECT_EQ(describe(stale), "nothing");
    EXPECT_EQ(describe(live), "f 0644 in progress");
    for (const std::string &name : kept)
        EXPECT_NE(describe(path + name), "nothing") << name;
    EXPECT_EQ(describe(home + "/other.saving-ABCDEF"), "f 0644 keep");
    EXPECT_EQ(watch.opened(), 0) << "the FIFO was opened";
    EXPECT_EQ(text_of(path), "new");
}

// Another save cleaning up in the moment between the making of a new file and its lock takes
// it for a killed save's and removes it: the save goes on with another.
TEST_F(files_test, a_new_file_removed_before_it_is_locked_is_made_again) {
    std::string path = home + "/f";
    write(path, "old");
    file_calls::before_lock = [&](const std::string &locked) {
        if (locked.find(".saving-") == std::string::npos)
            return;
        file_calls::before_lock = nullptr;
        pid_t cleaner = fork();
        if (cleaner == 0)
            _exit(replace_file(path, "theirs").empty() ? 0 : 1);
        int status;
        waitpid(cleaner, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(describe(locked), "nothing") << "the cleaner did not take the new file";
    };
    EXPECT_EQ(replace_file(path, "mine"), "");
    EXPECT_EQ(text_of(path), "mine");
    EXPECT_EQ(temporaries_in(home), std::vector<std::string>{});
}

struct lock_case {
    const char *what;
    std::function<void(const std::string &path, const std::string &outside)> set_up;
    const char *held;  // what is locked, with ~ for the home: the lock file, or its folder
    const char *after; // the lock's path afterwards, as describe() puts it
    bool as_nobody;    // the locks are taken as an unprivileged player
};

TEST_F(files_test, a_lock_holds_whatever_stands_at_its_path) {
    auto nothing = [](const std::string &, const std::string &) {};
    auto file_of = [](uid_t owner, mode_t mode) {
        return [=](const std::string &p, const std::string &) {
            write(p, "", mode);
            ASSERT_EQ(chown(p.c_str(), owner, owner), 0);
        };
    };
    const lock_case cases[] = {
        {"no file yet", nothing, "~/f.lock", "f 0600 ", false},
        {"a file", file_of(getuid(), 0644), "~/f.lock", "f 0644 ", false},
        {"a folder", [](const std::string &p, const std::string &) { mkdir(p.c_str(), 0700); }, "~",
         "d 0700", false},
        {"a link",
         [](const std::string &p, const std::string &o) {
             write(o + "/target", "theirs");
             ASSERT_EQ(symlink((o + "/target").c_str(), p.c_str()), 0);
         },
         "~", "", false},
        {"a FIFO", [](const std::string &p, const std::string &) { mkfifo(p.c_str(), 0600); }, "~",
         "p 0600", false},
        {"another's file the player may read", file_of(0, 0644), "~/f.lock", "f 0644 ", true},
        {"another's file the player may not read", file_of(0, 0600), "~", "f 0600 ", true},
    };
    for (const lock_case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.as_nobody && geteuid() != 0)
            continue;
        std::string path = home + "/f.lock";
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(outside + "/target");
        ASSERT_EQ(
            chown(home.c_str(), c.as_nobody ? NOBODY : getuid(), c.as_nobody ? NOBODY : getgid()),
            0);
        c.set_up(path, outside);
        open_watch watch;
        watch.watch(path);
        auto attempt = [&] {
            return text_from_child([&] {
                if (c.as_nobody && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
                    return std::string("no player");
                std::string why;
                int fd = take_lock(path, 0, why);
                return fd >= 0 ? std::string("locked")
                               : why + (errno == EWOULDBLOCK ? " (held)" : "");
            });
        };
        EXPECT_EQ(attempt(), "locked");
        // Another program holds the lock: a save's lock waits in vain, on the same file.
        int held = open(at(c.held).c_str(), O_RDONLY);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        EXPECT_EQ(attempt(), (c.held[1] ? path : home) + ": held by another program (held)");
        close(held);
        EXPECT_EQ(attempt(), "locked");
        if (c.after[0] == '\0')
            EXPECT_EQ(describe(path), "l " + outside + "/target");
        else
            EXPECT_EQ(describe(path), c.after);
        if (std::string(c.what) == "a FIFO") {
            EXPECT_EQ(watch.opened(), 0) << "the FIFO was opened";
        }
        EXPECT_EQ(describe(outside + "/target"), c.after[0] ? "nothing" : "f 0644 theirs");
    }
    ASSERT_EQ(chown(home.c_str(), getuid(), getgid()), 0);
    std::filesystem::remove_all(home + "/f.lock");
    write(home + "/f.lock", "", 0600);
    int held = open((home + "/f.lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::string why;
    EXPECT_EQ(take_lock(home + "/f.lock", 1, why), -1) << "waited for a second, then gave up";
    EXPECT_EQ(why, home + "/f.lock: held by another program for 1 second");
    close(held);
}

// Games that make the lock file at the same moment all lock that one file: none falls back on
// the folder, which another would not hold.
TEST_F(files_test, games_making_the_lock_at_once_all_lock_the_same_file) {
    const int games = 8, rounds = 10;
    int folders = 0;
    for (int round = 0; round < rounds; round++) {
        std::string path = home + "/f.lock";
        unlink(path.c_str());
        folders += children_failing(games, [&](int, const std::function<void()> &go) {
            go();
            std::string why;
            int fd = take_lock(path, 10, why);
            struct stat st;
            return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        });
    }
    EXPECT_EQ(folders, 0) << "locks taken on something else than the file";
}

// The superuser with a player's home, as sudo -E gives it: what it makes there is the
// player's, and a link there leads it only where the player may go.
TEST_F(files_test, the_superuser_with_a_players_home_works_with_the_players_rights) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    ASSERT_EQ(chown(home.c_str(), PLAYER, GROUP), 0);
    std::string root_only = made();
    chmod(root_only.c_str(), 0700);
    write(root_only + "/secret", "root's", 0600);
    write(root_only + "/open", "root's", 0644);

    EXPECT_EQ(make_folders(home + "/a/b/f"), "");
    EXPECT_EQ(replace_file(home + "/a/b/f", "new"), "");
    for (const char *made : {"/a", "/a/b", "/a/b/f"})
        EXPECT_EQ(owner_of(home + made), std::make_pair(PLAYER, GROUP)) << made;
    // A link in the home to the superuser's folder: the player may not go there.
    ASSERT_EQ(symlink((root_only + "/secret").c_str(), (home + "/secret").c_str()), 0);
    std::optional<std::string> contents;
    EXPECT_EQ(read_file(home + "/secret", 100, contents), home + "/secret: Permission denied");
    EXPECT_EQ(contents, std::nullopt);
    EXPECT_EQ(replace_file(root_only + "/secret", "mine"),
              root_only + "/secret: Permission denied");
    EXPECT_EQ(text_of(root_only + "/secret"), "root's");
    // A second name for the superuser's file, made by the player: refused, and a copy of the
    // file made instead, the player's.
    ASSERT_EQ(link((root_only + "/open").c_str(), (home + "/hard").c_str()), 0);
    EXPECT_EQ(keep_copy(home + "/hard", home + "/copy"), "");
    EXPECT_EQ(owner_of(home + "/copy"), std::make_pair(PLAYER, GROUP));
    EXPECT_EQ(describe(home + "/copy"), "f 0600 root's");
    // The superuser's file under the lock's name is locked as it is, never given away.
    std::string why;
    int lock = take_lock(home + "/hard", 0, why);
    EXPECT_GE(lock, 0) << why;
    close(lock);
    EXPECT_EQ(owner_of(root_only + "/open"), std::make_pair(uid_t(0), gid_t(0)));
    EXPECT_EQ(text_of(root_only + "/open"), "root's");
}

// Linux keeps the file-system identity per thread: the player's rights last for a call in the
// thread that makes it, and every other thread keeps its own meanwhile. (A thread started
// meanwhile would start with them: none is.)
TEST_F(files_test, the_players_rights_last_for_the_call_in_its_own_thread_only) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    ASSERT_EQ(chown(home.c_str(), PLAYER, GROUP), 0);
    auto identity = [] {
        std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
        groups.resize(
            static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
        return std::make_tuple(static_cast<uid_t>(setfsuid(-1)), static_cast<gid_t>(setfsgid(-1)),
                               groups);
    };
    auto before = identity();
    // A thread of its own, started before, tells its identity when asked.
    std::mutex m;
    std::condition_variable told;
    bool asked = false, answered = false, done = false;
    decltype(before) seen;
    std::thread other([&] {
        std::unique_lock<std::mutex> hold(m);
        while (!done) {
            told.wait(hold, [&] { return asked || done; });
            if (asked) {
                seen = identity();
                asked = false;
                answered = true;
                told.notify_all();
            }
        }
    });
    auto other_thread = [&] {
        std::unique_lock<std::mutex> hold(m);
        asked = true;
        answered = false;
        told.notify_all();
        told.wait(hold, [&] { return answered; });
        return seen;
    };
    {
        as_player rights;
        EXPECT_EQ(rights.problem, "");
        EXPECT_EQ(identity(), std::make_tuple(PLAYER, GROUP, std::vector<gid_t>{GROUP}));
        EXPECT_EQ(other_thread(), before) << "another thread took the player's identity too";
        {
            as_player again;
            EXPECT_EQ(identity(), std::make_tuple(PLAYER, GROUP, std::vector<gid_t>{GROUP}));
        }
        EXPECT_EQ(identity(), std::make_tuple(PLAYER, GROUP, std::vector<gid_t>{GROUP}))
            << "a call within kept the rights";
    }
    EXPECT_EQ(identity(), before) << "not given back";
    {
        std::lock_guard<std::mutex> hold(m);
        done = true;
        told.notify_all();
    }
    other.join();
    // In the superuser's own home nothing changes.
    ASSERT_EQ(chown(home.c_str(), 0, 0), 0);
    as_player own;
    EXPECT_EQ(identity(), before);
}

TEST_F(files_test, a_second_name_replaces_an_older_copy_and_a_folder_stops_it) {
    std::string path = home + "/f", copy = home + "/f.bad";
    write(path, "damaged", 0640);
    write(copy, "older", 0600);
    EXPECT_EQ(keep_copy(path, copy), "");
    struct stat a, b;
    ASSERT_EQ(stat(path.c_str(), &a), 0);
    ASSERT_EQ(stat(copy.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << "a second name of the same file";
    unlink(copy.c_str());
    mkdir(copy.c_str(), 0700);
    EXPECT_EQ(keep_copy(path, copy), copy + ": Is a directory");
    EXPECT_EQ(describe(copy), "d 0700");
    EXPECT_EQ(temporaries_in(home), std::vector<std::string>{});
    EXPECT_EQ(keep_copy(home + "/gone", copy), home + "/gone: No such file or directory");
}

} // namespace
