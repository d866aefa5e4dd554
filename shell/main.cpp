// Zarvok: start-up, the frame loop and shutdown.
#include <allegro.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "score/highscores.h"
#include "shell/game.h"
#include "shell/title.h"
#include "sim/planet.h"
#include "view/assets.h"
#include "view/view.h"

namespace {

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "zarvok: %s\n", what.c_str());
    std::exit(1);
}

std::string library_error() {
    return allegro_error[0] ? std::string(": ") + allegro_error : "";
}

void set_mode() {
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, WORLD_WIDTH, WORLD_HEIGHT, 0, 0) == 0)
        return;
    std::fprintf(stderr, "zarvok: no full-screen %dx%d 16-bit mode%s; trying a window\n",
                 WORLD_WIDTH, WORLD_HEIGHT, library_error().c_str());
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, WORLD_WIDTH, WORLD_HEIGHT, 0, 0) != 0)
        fail("cannot set a " + std::to_string(WORLD_WIDTH) + "x" + std::to_string(WORLD_HEIGHT) +
             " 16-bit graphics mode" + library_error());
}

void load_assets() {
    const std::string failed = "cannot load the game's images attached to the executable: ";
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::vector<unsigned char> program{std::istreambuf_iterator<char>(self), {}};
    std::string problem = check_attached(program);
    if (!problem.empty())
        fail(failed + problem);
    datafile = load_datafile("#");
    if (!datafile)
        fail(failed + "the library could not read it" + library_error());
}

// vsync() does not wait on every X server, so frames are also paced by the clock at the
// display's usual 60 Hz. A late frame is not caught up: one frame is one simulation step.
class pacer {
  public:
    void wait() {
        auto now = std::chrono::steady_clock::now();
        next += PERIOD;
        if (next < now)
            next = now;
        else
            std::this_thread::sleep_until(next);
    }

  private:
    static constexpr std::chrono::nanoseconds PERIOD{1000000000 / 60};
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
};

// The title, the warm-up and the prompt, the frame loop until Escape, then the final high-score
// screen. The game's objects hold bitmaps of their own and go before the library shuts down.
void play(BITMAP *background, BITMAP *buffer) {
    game g(background, buffer);

    title_screen(screen);
    warm_up();
    textprintf(screen, font, SCREEN_W / 3, SCREEN_H / 2, makecol(255, 255, 255),
               "Press any key to continue.");
    readkey();

    pacer pace;
    while (!key[KEY_ESC]) {
        frame(g);
        vsync();
        pace.wait();
        blit(g.buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
    }

    g.scores.high();
}

} // namespace

int main() {
    srand(time(0));
    if (allegro_init() != 0)
        fail("cannot start the Allegro library" + library_error());
    if (install_keyboard() != 0)
        fail("cannot install the keyboard" + library_error());
    set_mode();
    load_assets();

    BITMAP *background = asset_bitmap(data_background);
    BITMAP *buffer = create_bitmap(SCREEN_W, SCREEN_H);
    blit(background, buffer, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
    set_score_filename();
    // The bodies come first: the comet to be aimed points at the Sun from the start.
    create_planets();
    play(background, buffer);
    destroy_bitmap(buffer);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
