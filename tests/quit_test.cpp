#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "input/requests.h"
#include "input/wait.h"
#include "shell/quit.h"
#include "tests/support.h"

namespace {

// A request to end lasts for the rest of the process: each test runs in a child of its own,
// which reports what it saw by its exit status; one that waits for good is stopped.
template <typename F> int in_child(F work) {
    pid_t child = fork();
    if (child == 0) {
        alarm(10);
        clear_keybuf();
        _exit(work());
    }
    int status;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A key pressed while the title shows answers the prompt.
TEST(quit_test, a_queued_key_answers_the_prompt) {
    EXPECT_EQ(in_child([] {
                  simulate_keypress(KEY_A << 8 | 'a');
                  return wait_for_key(ANY_KEY) ? 0 : 1;
              }),
              0);
}

TEST(quit_test, a_request_to_end_ends_a_fresh_wait_at_once) {
    int status = in_child([] {
        simulate_keypress(KEY_A << 8 | 'a');
        request_quit(0);
        // The request ends the wait at once, before it would drop the queued key.
        if (wait_for_key(FRESH_KEY) || !keypressed())
            return 1;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// A second signal of the same kind: at once, it is the same request (a closed terminal sends
// SIGHUP twice, `timeout` signals the game and its group); later, it ends the program by the
// signal, at once outside a save, and once the save is done inside one. Each child writes to
// its pipe how far it got.
TEST(quit_test, a_signal_asks_to_end_and_the_same_one_later_ends_at_once_but_after_a_save) {
    struct row {
        int signal, status;
        bool saving;
        const char *got; // what the child writes before it ends
    };
    const row table[] = {
        {SIGTERM, 143, false, "asked "},     {SIGHUP, 129, false, "asked "},
        {SIGINT, 130, false, "asked "},      {SIGTERM, 143, true, "asked saved "},
        {SIGHUP, 129, true, "asked saved "},
    };
    struct child {
        pid_t pid;
        int out;
    };
    std::vector<child> children;
    // Side by side, as each waits out the second in which a repeat is the same request.
    for (const row &r : table) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(10);
            close(out[0]);
            auto say = [&](const char *what) { return write(out[1], what, strlen(what)) >= 0; };
            install_quit_handlers();
            if (quit_requested() || quit_status() != 0)
                _exit(1);
            raise(r.signal);
            raise(r.signal);
            request_quit(0); // the first request counts
            if (!quit_requested() || quit_status() != r.status || wait_for_key(ANY_KEY))
                _exit(2);
            say("asked ");
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            if (r.saving) {
                uninterrupted save;
                raise(r.signal);
                say("saved ");
            } else {
                raise(r.signal);
            }
            say("lived on");
            _exit(3);
        }
        close(out[1]);
        children.push_back({pid, out[0]});
    }
    for (size_t i = 0; i < children.size(); i++) {
        SCOPED_TRACE(std::to_string(table[i].signal) + (table[i].saving ? " saving" : ""));
        std::string got;
        char block[64];
        for (ssize_t n; (n = read(children[i].out, block, sizeof block)) > 0;)
            got.append(block, n);
        close(children[i].out);
        int status;
        waitpid(children[i].pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == table[i].signal)
            << "status " << status;
        EXPECT_EQ(got, table[i].got);
    }
}

// The library's start-up sets handlers of its own, which end the program badly so early:
// signals are held back until the game's are in, and then ask to end as any other.
TEST(quit_test, a_signal_before_the_handlers_are_in_waits_for_them) {
    EXPECT_EQ(in_child([] {
                  hold_quit_signals();
                  raise(SIGTERM);
                  if (quit_requested())
                      return 1;
                  install_quit_handlers();
                  return quit_status() == 143 ? 0 : 2;
              }),
              0);
}

// The X server gone, writing to its socket fails: the program lives on to save and say so.
TEST(quit_test, a_write_to_a_connection_that_is_gone_fails_and_the_program_lives_on) {
    EXPECT_EQ(in_child([] {
                  install_quit_handlers();
                  int ends[2];
                  if (pipe(ends) != 0)
                      return 1;
                  close(ends[0]);
                  char byte = 0;
                  return write(ends[1], &byte, 1) == -1 && errno == EPIPE ? 0 : 2;
              }),
              0);
}

// A save past the file-size limit (prlimit --fsize) fails and is reported, rather than ending
// the program by SIGXFSZ with no word.
TEST(quit_test, a_write_past_the_file_size_limit_fails_and_the_program_lives_on) {
    char name[] = "/tmp/zarvok-limit-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    EXPECT_EQ(in_child([fd] {
                  install_quit_handlers();
                  rlimit none = {0, 0};
                  if (setrlimit(RLIMIT_FSIZE, &none) != 0)
                      return 1;
                  char byte = 0;
                  return write(fd, &byte, 1) == -1 && errno == EFBIG ? 0 : 2;
              }),
              0);
    close(fd);
}

} // namespace
