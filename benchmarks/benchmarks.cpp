// How long the game's own work takes, headless on 16-bit memory bitmaps with the real artwork:
// the gravity steps, the comets, one whole frame at the usual and at extreme views, the same
// scene redrawn in full for comparison, the whole picture shown on screens of three sizes, and
// the start-up.
#include <algorithm>
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "score/highscores.h"
#include "shell/game.h"
#include "shell/title.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "tests/headless.h"
#include "view/assets.h"
#include "view/picture.h"
#include "view/view.h"

namespace {

// The steps the warm-up takes on average.
const int WARM_UP_STEPS = 20000;

void warm_up_steps() {
    for (int i = 0; i < WARM_UP_STEPS; i++)
        step_planets();
}

void planets_step(benchmark::State &state) {
    create_planets();
    warm_up_steps();
    for (auto _ : state) {
        step_planets();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(planets_step);

void warm_up_20000_steps(benchmark::State &state) {
    for (auto _ : state) {
        create_planets();
        warm_up_steps();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(warm_up_20000_steps)->Unit(benchmark::kMillisecond);

// What the game objects of a scene need first: a fixed chance, no score file, the starting
// view, no keys held and the bodies where a typical warm-up leaves them.
struct setting {
    setting() {
        static const std::vector<planet> warmed_up = [] {
            create_planets();
            warm_up_steps();
            return universe;
        }();
        seed_random(2024);
        score_filename.clear();
        scale = START_SCALE;
        planet_scale = START_PLANET_SCALE;
        std::fill(const_cast<char *>(key), const_cast<char *>(key) + KEY_MAX, 0);
        universe = warmed_up;
    }
};

// A game in play: fifteen comets in flight, the next one aimed with its arrow, the status box
// and three message lines, seen with the given view. Every iteration starts from the same
// scene, so each one does the same work.
class scene {
  public:
    setting set;
    BITMAP *background;
    BITMAP *buffer;
    game g;

    scene(double view_scale = START_SCALE, double view_planet_scale = START_PLANET_SCALE)
        : background(asset_bitmap(data_background)),
          buffer(create_bitmap(WORLD_WIDTH, WORLD_HEIGHT)), g(background, buffer),
          view_scale(view_scale), view_planet_scale(view_planet_scale), aimer(g.aimer),
          messages(g.messages) {
        blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
        g.comets_left = 1;
        // Comets fired from random places with random headings and speeds; none hits on its
        // first step, so all fifteen fly through the frame.
        while (g.comets.size() < COMETS_PER_GAME) {
            comet c = g.aimer;
            c.angle += (rand() / double(RAND_MAX) - 0.5) * 1.5;
            c.speed = 1 + rand() / double(RAND_MAX) * 4;
            c.launch();
            if (comet(c).process() < 0)
                g.comets.push_front(c);
            g.aimer.reset(background, buffer);
        }
        g.messages.message("Comet hit Saturn. Score: 5");
        g.messages.message("Comet hit Mars. Score: 10");
        g.messages.message("Comet hit EARTH! You taught that nasty Earthlings a lesson. Score: 20");
        g.scores.score = 20;
        g.scores.hits = 3;
        scale = view_scale;
        planet_scale = view_planet_scale;
        // One frame draws everything once, as in play; the scene is what it leaves, so that each
        // comet has a picture to erase.
        frame(g, read_controls());
        bodies = universe;
        flying.assign(g.comets.begin(), g.comets.end());
        aimer = g.aimer;
        messages = g.messages;
    }
    ~scene() {
        scale = START_SCALE;
        planet_scale = START_PLANET_SCALE;
        destroy_bitmap(buffer);
    }

    // Back to the scene as it was set up: what the last frame moved, moves back.
    void restore() {
        std::copy(bodies.begin(), bodies.end(), universe.begin());
        std::copy(flying.begin(), flying.end(), g.comets.begin());
        g.aimer = aimer;
        std::copy(messages.timers, messages.timers + 3, g.messages.timers);
        scale = view_scale;
        planet_scale = view_planet_scale;
    }

  private:
    double view_scale, view_planet_scale;
    std::vector<planet> bodies;
    std::vector<comet> flying;
    comet aimer;
    messenger messages;
};

void comet_step(benchmark::State &state) {
    scene s;
    const comet flying = s.g.comets.front();
    for (auto _ : state) {
        comet c = flying;
        benchmark::DoNotOptimize(c.process());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(comet_step);

// Fifteen comets in flight, none of which hits, each moved one frame.
void fifteen_comets_step(benchmark::State &state) {
    scene s;
    for (auto _ : state) {
        s.restore();
        for (comet &c : s.g.comets)
            benchmark::DoNotOptimize(c.process());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fifteen_comets_step);

// Everything of a frame but the retrace wait and the copy to the screen.
void frame_at(benchmark::State &state, double view_scale, double view_planet_scale) {
    scene s(view_scale, view_planet_scale);
    for (auto _ : state) {
        s.restore();
        frame(s.g, read_controls());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(frame_at, starting_view, START_SCALE, START_PLANET_SCALE);
BENCHMARK_CAPTURE(frame_at, zoomed_in_1e6, START_SCALE * 1e6, START_PLANET_SCALE);
BENCHMARK_CAPTURE(frame_at, zoomed_out_1e6, START_SCALE * 1e-6, START_PLANET_SCALE);
BENCHMARK_CAPTURE(frame_at, bodies_scaled_1e3, START_SCALE, START_PLANET_SCALE * 1e3);

// The same scene without the erase boxes: the whole background over the buffer, then every
// step and every drawing of the frame. Nothing hits in this scene, so the comet pass is
// the frame's.
// A function of its own, for profilers.
[[gnu::noinline]] void full_redraw(game &g) {
    blit(g.background, g.buffer, 0, 0, 0, 0, g.buffer->w, g.buffer->h);
    step_planets();
    view_keys(read_controls());
    for (comet &c : g.comets)
        c.process();
    g.aimer.display_arrow(g.buffer);
    g.aimer.display(g.buffer);
    g.scores.display();
    g.messages.display();
    for (planet &p : universe)
        p.display(g.buffer);
    for (comet &c : g.comets)
        c.display(g.buffer);
}

void full_redraw_at_starting_view(benchmark::State &state) {
    scene s;
    for (auto _ : state) {
        s.restore();
        full_redraw(s.g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(full_redraw_at_starting_view);

// The whole picture of a frame in play (the scene's, drawn with the bodies large) to a screen
// of the display's own 32-bit pixels w x h, scaled to its height: what a frame costs when all of
// the picture has changed. Two pictures in turn, so that each copy is whole.
void whole_picture_shown(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    scene s(START_SCALE, START_PLANET_SCALE * 40);
    BITMAP *other = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    BITMAP *dest = create_bitmap_ex(32, w, h);
    blit(s.buffer, other, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    set_seen_size(w, h);
    forget_shown();
    bool turn = false;
    for (auto _ : state) {
        show_parts(turn ? s.buffer : other, {}, dest);
        turn = !turn;
        benchmark::ClobberMemory();
    }
    set_seen_size(WORLD_WIDTH, WORLD_HEIGHT);
    forget_shown();
    destroy_bitmap(dest);
    destroy_bitmap(other);
}
BENCHMARK(whole_picture_shown)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

void load_the_datafile(benchmark::State &state) {
    for (auto _ : state) {
        DATAFILE *d = load_datafile(ZARVOK_DAT);
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        unload_datafile(d);
        state.ResumeTiming();
    }
}
BENCHMARK(load_the_datafile)->Unit(benchmark::kMillisecond);

// What a start-up does up to the title screen, as far as it runs without a display: the check
// of the images attached to the game, their loading (from the datafile beside it here), the
// back buffer, the score file and the game objects, the bodies and the title drawn on a bitmap
// of the screen's size.
void start_up_to_the_title(benchmark::State &state) {
    DATAFILE *loaded = datafile;
    BITMAP *screen_bitmap = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    for (auto _ : state) {
        std::ifstream self(ZARVOK_EXE, std::ios::binary);
        std::vector<unsigned char> program{std::istreambuf_iterator<char>(self), {}};
        benchmark::DoNotOptimize(check_attached(program));
        datafile = load_datafile(ZARVOK_DAT);
        BITMAP *background = asset_bitmap(data_background);
        BITMAP *buffer = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
        blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
        set_score_filename();
        create_planets();
        auto g = std::make_unique<game>(background, buffer);
        title_screen(screen_bitmap);
        benchmark::ClobberMemory();
        state.PauseTiming();
        g.reset();
        destroy_bitmap(buffer);
        unload_datafile(datafile);
        state.ResumeTiming();
    }
    datafile = loaded;
    create_planets();
    destroy_bitmap(screen_bitmap);
}
BENCHMARK(start_up_to_the_title)->Unit(benchmark::kMillisecond);

// A home with a full score file, so the start-up reads a whole table.
void make_home() {
    static char home[] = "/tmp/zarvok-bench-XXXXXX";
    if (!mkdtemp(home))
        return;
    setenv("HOME", home, 1);
    std::string path = std::string(home) + "/.zarvok_score";
    int table[HIGHSCORES];
    for (int i = 0; i < HIGHSCORES; i++)
        table[i] = 300 - 10 * i;
    write_highscores(path, table);
    std::atexit([] {
        std::remove((std::string(home) + "/.zarvok_score").c_str());
        rmdir(home);
    });
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    start_headless(ZARVOK_DAT);
    make_home();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
END_OF_MAIN()
