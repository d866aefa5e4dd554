// Zarvok: start-up, the frame loop and shutdown.
#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "input/controls.h"
#include "input/gamepad.h"
#include "input/requests.h"
#include "input/screen_switch.h"
#include "input/wait.h"
#include "record/kept.h"
#include "score/highscores.h"
#include "shell/choices.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/pacer.h"
#include "shell/quit.h"
#include "shell/replay.h"
#include "shell/title.h"
#include "shell/window.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "sound/sound.h"
#include "view/assets.h"
#include "view/changes.h"
#include "view/picture.h"
#include "view/view.h"

namespace {

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "zarvok: %s\n", what.c_str());
    std::exit(1);
}

// It may come inside the library, which holds its locks meanwhile: its shutdown, run by exit,
// would wait for them for ever.
[[noreturn]] void out_of_memory() {
    std::fputs("zarvok: out of memory\n", stderr);
    _exit(1);
}

// The library's thread that reads the X server's events aborts when it cannot get memory, so
// no allocation of the game's at start may take the last of it: it is made only where as much
// again as SPARE is there too. The room is looked for outside the allocator, whose thresholds
// a trial allocation would move.
const size_t SPARE = 1 << 20;

void make_room(size_t bytes) {
    void *room = mmap(nullptr, bytes + SPARE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        out_of_memory();
    munmap(room, bytes + SPARE);
}

// The program's own file, whole: why it cannot be read, empty if it was.
std::string read_program(std::vector<unsigned char> &program) {
    const std::string self = "/proc/self/exe";
    auto failed = [&](int error) { return self + ": " + std::strerror(error); };
    int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return failed(error);
    }
    make_room(static_cast<size_t>(st.st_size));
    program.resize(static_cast<size_t>(st.st_size));
    size_t length = 0;
    ssize_t n = 0;
    while (length < program.size() &&
           ((n = read(fd, program.data() + length, program.size() - length)) > 0 ||
            (n < 0 && errno == EINTR)))
        length += n > 0 ? static_cast<size_t>(n) : 0;
    int error = n < 0 ? errno : 0;
    close(fd);
    program.resize(length);
    return error ? failed(error) : "";
}

// What is wrong with the datafile attached to the program, empty if nothing; the program's
// copy is gone when it returns.
std::string check_program() {
    std::vector<unsigned char> program;
    std::string problem = read_program(program);
    return problem.empty() ? check_attached(program) : problem;
}

void load_assets() {
    const std::string failed = "cannot load the game's images attached to the executable: ";
    std::string problem = check_program();
    if (!problem.empty())
        fail(failed + problem);
    // The library's loader frees memory twice, and aborts, when an allocation fails halfway
    // through: the memory it needs must be there before it starts.
    make_room(LOADING_ROOM);
    errno = 0;
    datafile = load_datafile("#");
    int error = errno;
    if (!datafile)
        fail(failed + "the library could not read it" +
             (error ? std::string(": ") + std::strerror(error) : library_error()));
}

// The game whose table and recordings are saved if the program loses its screen.
game *kept_game = nullptr;

// The game under way ends with the program: the table is saved, then the games recorded.
// True if the table was.
bool save_all(game &g, bool saved_already, ending how) {
    bool saved = saved_already || g.scores.save();
    end_recording(g, how);
    keep_ended(g);
    finish_keeping();
    return saved;
}

// The choice of a window or full screen as the game started with it or last kept it: a window
// resized since is kept when the game ends.
screen_choice kept_choice;

// Keeps the player's choice of a window or full screen for the next run; says once if it cannot.
void remember(const screen_choice &chosen) {
    static bool said = false;
    kept_choice = chosen;
    std::string problem = remember_choice(chosen);
    if (!problem.empty() && !said)
        std::fprintf(stderr, "zarvok: the choice of a window or full screen is not kept: %s\n",
                     problem.c_str());
    said = said || !problem.empty();
}

// F11 and Alt+Enter: the other of a window and full screen, at any time. The next copy to the
// screen is whole.
void switch_screen_mode() {
    std::string problem = switch_mode();
    if (!problem.empty()) {
        if (kept_game)
            save_all(*kept_game, false, DISPLAY_LOST);
        fail(problem);
    }
    show_again();
    changed.all();
    // The player who switched is at the game: the keyboard lost as the windows went and came is
    // no request to pause.
    take_pause_request();
    remember(current_choice());
}

void prompt() {
    textprintf(still, font, still->w / 3, still->h / 2, makecol(255, 255, 255),
               "Press any key to continue.");
    show_still();
}

// The title and its prompt again, after the title has played a game back.
void title_again() {
    clear_bitmap(still);
    title_screen(still);
    prompt();
}

// The title, the warm-up and the prompt (which plays the best game back while nobody plays),
// the frame loop until Escape, then the final high-score screen; a request to end skips what
// is left and only saves. Every game is recorded, unless `recording` is false, and kept once the
// scores are saved. The exit status: 1 if the table could not be saved. The game's objects hold
// bitmaps of their own and go before the library shuts down.
int play(BITMAP *background, BITMAP *buffer, bool recording) {
    game g(background, buffer);
    g.recording_games = recording;
    g.scores.report();
    save_on_lost_display(&g);
    kept_game = &g;

    title_screen(still);
    show_still();
    warm_up();
    prompt();
    wait_at_title(g, title_again);

    pacer pace;
    changed.watch(g.buffer);
    while (!held(QUIT) && !quit_requested()) {
        poll_gamepad();
        answer_switch_keys();
        control_set now = read_controls();
        {
            std::lock_guard<std::recursive_timed_mutex> hold(g.changing);
            frame(g, now);
        }
        keep_ended(g);
        show_frame(pace);
    }

    bool saved = quit_requested() ? g.scores.save() : g.scores.high();
    saved = save_all(g, true, quit_status() >= 128 ? SIGNALLED : QUIT_PLAYING) && saved;
    // The window's size as the player left it.
    if (current_choice() != kept_choice)
        remember(current_choice());
    save_on_lost_display(nullptr);
    kept_game = nullptr;
    return saved ? quit_status() : 1;
}

// Escape, or a request to end, stops a playback.
bool replay_ended() {
    return held(QUIT) || quit_requested();
}

double seconds_of(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// --replay and --timedemo: the recording played back, then one line on how it came out, and
// for --timedemo how fast. The exit status: 0 if it came out as recorded, 1 if not.
int replay(BITMAP *background, BITMAP *buffer, const options &chosen, const recording &r) {
    game g(background, buffer);
    double began = seconds_of(CLOCK_MONOTONIC), worked = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
    playback p = play_back(g, r, chosen.timedemo ? UNPACED : PACED, replay_ended);
    double took = seconds_of(CLOCK_MONOTONIC) - began;
    worked = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - worked;
    std::string line = p.said(chosen.replay, r);
    if (chosen.timedemo) {
        char speed[160];
        std::snprintf(speed, sizeof speed,
                      "%llu frames in %.2f s, %.1f frames a second, %.2f s of processor time; ",
                      static_cast<unsigned long long>(p.frames), took,
                      took > 0 ? p.frames / took : 0.0, worked);
        line = "timedemo of " + line.insert(chosen.replay.size() + 2, speed);
    } else {
        line = "replay of " + line;
    }
    std::printf("zarvok: %s\n", line.c_str());
    std::fflush(stdout);
    return quit_requested() ? quit_status() : p.matched(r) ? 0 : 1;
}

// The window's close button, or the desktop closing a full-screen game, ends the game as a
// player leaving would: the table is saved and the program ends normally.
void close_button() {
    request_quit(0);
}

// The game's window lost the keyboard, or the full-screen game was switched away from: the
// player has turned to something else, and the game waits.
void switched_away() {
    note_away(true);
    request_pause();
}

// And the player is back.
void switched_back() {
    note_away(false);
}

} // namespace

int main(int argc, char **argv) {
    int missing = open_missing_descriptors();
    options chosen;
    std::string wrong = read_options(argc, argv, chosen);
    if (!wrong.empty()) {
        std::fprintf(stderr, "zarvok: %s\n%s", wrong.c_str(), usage().c_str());
        return 2;
    }
    if (chosen.help || chosen.version) {
        // Standard output missing at the start writes to nothing: it is not written.
        std::string problem = missing & 1 << STDOUT_FILENO
                                  ? std::strerror(EBADF)
                                  : print(stdout, chosen.help ? help() : version());
        if (problem.empty())
            return 0;
        std::fprintf(stderr, "zarvok: cannot write the %s: %s\n", chosen.help ? "help" : "version",
                     problem.c_str());
        return 1;
    }
    // A recording that cannot be played back is refused before anything starts.
    recording replayed;
    if (!chosen.replay.empty()) {
        std::string why = read_recording(chosen.replay, ZARVOK_VERSION, replayed);
        if (!why.empty()) {
            std::fprintf(stderr, "zarvok: %s\n", why.c_str());
            return 1;
        }
    }
    std::set_new_handler(out_of_memory);
    hold_quit_signals();
    seed_random(start_seed ? start_seed() : static_cast<uint32_t>(time(0)));
    name_windows();
    if (allegro_init() != 0)
        fail(start_problem());
    install_quit_handlers();
    if (install_keyboard() != 0)
        fail("cannot install the keyboard" + library_error());
    add_layout_keys();
    screen_choice remembered = remembered_choice(), wanted = remembered;
    if (chosen.mode_chosen)
        wanted.mode = chosen.mode;
    if (chosen.kind_chosen)
        wanted.kind = chosen.kind;
    std::string problem = set_mode(wanted, chosen.mode_chosen);
    if (!problem.empty())
        fail(problem);
    kept_choice = current_choice();
    if (chosen.mode_chosen && (wanted.mode != remembered.mode || wanted.kind != remembered.kind))
        remember(kept_choice);
    make_still();
    switch_screen = switch_screen_mode;
    refit_screen = [] {
        follow_window_size();
        show_again(true);
    };
    watch_switch_keys();
    set_close_button_callback(close_button);
    // The game goes on in the background, where it keeps answering the desktop, but paused.
    set_display_switch_mode(SWITCH_BACKGROUND);
    set_display_switch_callback(SWITCH_OUT, switched_away);
    set_display_switch_callback(SWITCH_IN, switched_back);
    install_gamepad();
    load_assets();

    BITMAP *background = asset_bitmap(data_background);
    BITMAP *buffer = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    if (!buffer || !still)
        out_of_memory();
    blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    // A playback keeps no table: it enters no score.
    if (chosen.replay.empty())
        set_score_filename();
    // The bodies come first: the comet to be aimed points at the Sun from the start.
    create_planets();
    // The effects of the hits are made for the bodies.
    install_sounds();
    int status = chosen.replay.empty() ? play(background, buffer, chosen.record)
                                       : replay(background, buffer, chosen, replayed);
    destroy_bitmap(buffer);
    remove_sounds();
    allegro_exit();
    return status;
}
END_OF_MAIN()
