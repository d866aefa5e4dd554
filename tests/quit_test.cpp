#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(quit_test, a_signal_asks_to_end_with_its_status_and_a_second_one_ends_at_once) {
    struct row {
        int signal, status;
    };
    for (row r : {row{SIGTERM, 143}, row{SIGHUP, 129}, row{SIGINT, 130}}) {
        SCOPED_TRACE(r.signal);
        EXPECT_EQ(in_child([r] {
                      install_quit_handlers();
                      if (quit_requested() || quit_status() != 0)
                          return 1;
                      raise(r.signal);
                      if (!quit_requested() || wait_for_key(ANY_KEY))
                          return 2;
                      request_quit(0); // the first request counts
                      if (quit_status() != r.status)
                          return 3;
                      raise(r.signal);
                      return 4;
                  }),
                  128 + r.signal);
    }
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

} // namespace
