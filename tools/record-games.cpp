// Records games of ours, played headlessly through the game's own start-up and frames from fixed
// seeds, with the controls written out here frame by frame: the recordings that the tests play
// back (each must end with its recorded score and state, in the real program and headless), and
// the good game that the title plays while nobody plays before a player has finished one.
//
//     record-games TESTS_FOLDER DEMO_FILE
//
// writes sun.zvr, earth.zvr, views.zvr, pause.zvr and signal.zvr into TESTS_FOLDER and the
// demo to DEMO_FILE. Run it again whenever a change to the game makes the recordings play back
// otherwise (the tests say so):
//     cmake --build build --target record-games &&
//         build/record-games tests/recordings data/demo.zvr
#include <allegro.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/controls.h"
#include "record/recording.h"
#include "shell/game.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "tests/headless.h"
#include "view/view.h"

namespace {

BITMAP *background, *buffer;

// What the program's start-up does before it makes the game's objects, in its order, with the
// seed in place of the clock.
bool start(uint32_t seed) {
    seed_random(seed);
    blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    create_planets();
    scale = START_SCALE;
    planet_scale = START_PLANET_SCALE;
    return true;
}

// A score that enters the table is not congratulated: there is no screen.
void unseen(scorekeeper &, int) {}

// A game of the program as a player starts it: the warm-up, the first frame, then Enter.
struct session {
    bool started;
    game g;
    explicit session(uint32_t seed) : started(start(seed)), g(background, buffer) {
        g.scores.congratulation = unseen;
        g.recording_games = true;
        warm_up();
        hold({}, 1);
        hold({NEW_GAME}, 1);
    }

    void hold(std::vector<control> controls, int frames) {
        control_set held;
        for (control c : controls)
            held.hold(c);
        for (int i = 0; i < frames; i++)
            frame(g, held);
    }
    // Frames with nothing held until every comet has hit or gone for good, or `most` went by.
    void wait_for_comets(int most = 3000) {
        for (int i = 0; i < most && !all_done(); i++)
            hold({}, 1);
    }
    bool all_done() const {
        for (const comet &c : g.comets)
            if (!c.escaped)
                return false;
        return true;
    }
    // Enter, which ends the game: its recording is done.
    recording finish() {
        hold({NEW_GAME}, 1);
        return g.ended.back();
    }
};

// How a comet aimed by `turn` frames of Left or Right and `speeds` frames of Up or Down, then
// fired, would fly: the index of the body it hits within `flight` frames, or -1. The bodies
// move as in play whatever the comets do, so they are stepped ahead on a copy of the universe.
struct shot {
    int turn, speeds;
    int body;
    int frames; // from the first control to the hit
};

shot try_shot(const game &g, int turn, int speeds, int flight) {
    const std::vector<planet> saved = universe;
    comet c = g.aimer;
    int frames = 0;
    auto step = [&] {
        step_planets();
        frames++;
    };
    for (int i = 0; i < (turn < 0 ? -turn : turn); i++) {
        step();
        c.angle += turn > 0 ? 0.1 : -0.1;
    }
    for (int i = 0; i < (speeds < 0 ? -speeds : speeds); i++) {
        step();
        if (speeds > 0 && c.speed < 10)
            rescale(c.speed, 1.1);
        if (speeds < 0)
            rescale(c.speed, 0.9);
    }
    for (int i = 0; i <= g.fire_delay; i++)
        step();
    c.launch();
    int body = -1;
    for (int i = 0; i < flight && body < 0; i++) {
        step();
        body = c.process();
    }
    universe = saved;
    return {turn, speeds, body, frames};
}

// The aim, among every turn and speed, whose comet scores most by `worth`, soonest.
shot best_shot(const game &g, int (*worth)(int body, int comet)) {
    int comet = COMETS_PER_GAME - g.comets_left;
    shot best = {0, 0, -1, 0};
    int most = 0;
    for (int turn = -31; turn <= 31; turn++)
        for (int speeds = -6; speeds <= 17; speeds += 1) {
            shot s = try_shot(g, turn, speeds, 700);
            int w = s.body < 0 ? 0 : worth(s.body, comet);
            if (w > most || (w == most && w > 0 && s.frames < best.frames)) {
                best = s;
                most = w;
            }
        }
    return best;
}

// Aims and fires the comet waiting, as best_shot found.
void fire(session &s, const shot &aim) {
    if (aim.turn)
        s.hold({aim.turn > 0 ? TURN_RIGHT : TURN_LEFT}, aim.turn > 0 ? aim.turn : -aim.turn);
    if (aim.speeds)
        s.hold({aim.speeds > 0 ? SPEED_UP : SPEED_DOWN}, aim.speeds > 0 ? aim.speeds : -aim.speeds);
    s.hold({FIRE}, s.g.fire_delay + 1);
}

int earth_only(int body, int) {
    return body == EARTH ? 1 : 0;
}

// A game to watch: each comet is aimed at a body of its own, the Earth every other time, and
// the others near and far; where that body cannot be hit, at whatever scores most.
int tour(int body, int comet) {
    const int planned[] = {EARTH, 4, EARTH, 5, EARTH, 2, EARTH, 6,
                           EARTH, 1, EARTH, 7, EARTH, 4, EARTH};
    const int points[] = {-1, 1, 2, 10, 5, 3, 5, 7, 9, 11};
    return body == planned[comet % 15] ? 100 : points[body] > 0 ? points[body] : 0;
}

// A game aimed for `worth`, comet by comet; a comet that can make nothing of worth is fired
// as it stands.
recording aimed(uint32_t seed, int (*worth)(int body, int comet)) {
    session s(seed);
    while (s.g.comets_left > 0) {
        shot aim = best_shot(s.g, worth);
        std::fprintf(stderr, "record-games: comet %d: turn %d, speed %d, body %d\n",
                     16 - s.g.comets_left, aim.turn, aim.speeds, aim.body);
        fire(s, aim);
    }
    s.wait_for_comets();
    return s.finish();
}

// Fifteen comets fired as they come, each pointed at the Sun.
recording at_the_sun() {
    session s(11);
    s.hold({FIRE}, 15 * 11);
    s.wait_for_comets();
    return s.finish();
}

// Comets in flight while the view zooms in and out, the bodies grow and shrink, and Tab brings
// the starting view back; the last comets are fired zoomed out.
recording views() {
    session s(23);
    s.hold({FIRE}, 5 * 11);
    s.hold({ZOOM_IN}, 12);
    s.hold({LARGER_BODIES}, 20);
    s.hold({TURN_LEFT, FIRE}, 33);
    s.hold({ZOOM_OUT}, 30);
    s.hold({SMALLER_BODIES, FIRE}, 25);
    s.hold({ZOOM_IN, ZOOM_OUT}, 40);
    s.hold({NORMAL_VIEW}, 1);
    s.hold({ZOOM_OUT, LARGER_BODIES}, 16);
    s.hold({FIRE, SPEED_UP}, 7 * 11);
    s.hold({}, 120);
    s.hold({NORMAL_VIEW}, 1);
    // Two comets orbit for good: the game ends with them in flight.
    s.wait_for_comets(600);
    return s.finish();
}

// Paused by P and by the desktop while comets fly and while one is being fired, and let go on by
// P each time; M turns the sound off and on again meanwhile.
recording paused() {
    session s(37);
    s.hold({FIRE}, 4 * 11);
    s.hold({}, 30);
    s.hold({PAUSE}, 3);
    s.hold({}, 90);
    s.hold({FIRE, TURN_RIGHT}, 40);
    s.hold({PAUSE}, 1);
    s.hold({FIRE}, 6);
    s.hold({AWAY}, 1);
    s.hold({FIRE}, 30);
    s.hold({PAUSE, FIRE}, 1);
    s.hold({FIRE}, 5 * 11);
    s.hold({SOUND_SWITCH}, 2);
    s.hold({FIRE}, 5 * 11);
    s.hold({PAUSE}, 2);
    s.hold({SOUND_SWITCH}, 60);
    s.hold({PAUSE}, 1);
    s.hold({FIRE}, 4 * 11);
    s.wait_for_comets();
    return s.finish();
}

// Seven comets fired, then the program ends by a signal with four of them in flight.
recording signalled() {
    session s(53);
    s.hold({FIRE}, 7 * 11);
    s.hold({}, 20);
    end_recording(s.g, SIGNALLED);
    return s.g.ended.back();
}

bool write(const std::string &path, const recording &r) {
    std::string bytes = encode(r);
    FILE *f = std::fopen(path.c_str(), "wb");
    bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        written = false;
    std::printf("%s: score %d, %d hits, %llu frames, %zu bytes\n", path.c_str(), r.score, r.hits,
                static_cast<unsigned long long>(r.frames), bytes.size());
    if (!written)
        std::fprintf(stderr, "record-games: cannot write %s\n", path.c_str());
    return written;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: record-games TESTS_FOLDER DEMO_FILE\n");
        return 2;
    }
    start_headless(ZARVOK_DAT);
    background = asset_bitmap(data_background);
    buffer = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    std::string tests = argv[1];
    bool written =
        write(tests + "/sun.zvr", at_the_sun()) && write(tests + "/views.zvr", views()) &&
        write(tests + "/pause.zvr", paused()) && write(tests + "/signal.zvr", signalled()) &&
        write(tests + "/earth.zvr", aimed(71, earth_only)) && write(argv[2], aimed(89, tour));
    destroy_bitmap(buffer);
    return written ? 0 : 1;
}
END_OF_MAIN()
