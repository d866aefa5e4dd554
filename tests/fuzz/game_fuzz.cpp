// The whole game played headlessly on memory bitmaps, one frame() at a time, with keys held as
// the fuzzer's bytes say: whatever is held, for however long, nothing crashes, every number the
// game draws from stays a usable number, and the high-score table the games leave is saved and
// read back unchanged. The screen, to which only the changed parts of the buffer are copied,
// always shows what the buffer holds. Every game recorded plays back to the end it had.
//
// The input: two bytes seed the random places of the comets. Three bytes then make what keys
// held for minutes before the first frame would, enough to take each number to the ends of its
// range: two signed bytes n change the zoom and the bodies' size 64 * |n| times by their keys
// (in or larger for n > 0, out or smaller for n < 0), and a byte n lowers the aimed comet's
// launch speed 64 * n times, as Down does (Up raises it to its top in a few frames). A sixth
// byte, if odd, starts the game with a table of scores that any finished game enters, which
// brings the congratulation. A seventh puts a game under way, as if some of its comets had been
// fired: its low four bits are the comets left (0: no game yet, as the program starts), its high
// four the frames of held Space still needed before the next shot. Then every two bytes
// (little-endian) hold a set of keys for some frames: bits 0-10 pick the keys of KEYS, bits
// 11-15 hold them for 1 to 32 frames. A run is short, so that the fuzzer tries hundreds of them
// a second: 40 frames at most, which reach the end of a game begun with few comets left, its
// congratulation and the next game.
#include <algorithm>
#include <allegro.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>

#include "score/highscores.h"
#include "shell/game.h"
#include "shell/replay.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "tests/fuzz/scratch.h"
#include "tests/headless.h"
#include "view/assets.h"
#include "view/changes.h"
#include "view/view.h"

namespace {

// Every key of the game but Escape, which would only end the run.
const int KEYS[] = {KEY_LEFT,   KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_ENTER,
                    KEY_EQUALS, KEY_MINUS, KEY_0,  KEY_9,    KEY_TAB};
const int KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

const long MAX_FRAMES = 40;
const size_t HEADER = 7;

BITMAP *background, *buffer;
BITMAP *screen_stand_in; // where the congratulation is drawn and the buffer copied

void expect(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "game_fuzz: %s\n", what);
        std::abort();
    }
}

bool number(double v) {
    return std::isfinite(v);
}

void check_comet(const comet &c) {
    expect(number(c.x) && number(c.y), "a comet's position is not a number");
    expect(number(c.vx) && number(c.vy), "a comet's velocity is not a number");
    expect(number(c.angle), "a comet's heading is not a number");
    // Below the normal numbers the speed keys no longer change the speed.
    expect(std::isnormal(c.speed) && c.speed > 0, "a comet's launch speed is not a normal number");
}

// What the frame leaves behind for the next one to draw from.
void check_frame(const game &g) {
    for (const planet &p : universe) {
        expect(number(p.x) && number(p.y), "a body's position is not a number");
        expect(number(p.vx) && number(p.vy), "a body's velocity is not a number");
    }
    expect(universe[SUN].x == 0 && universe[SUN].y == 0, "the Sun moved");
    check_comet(g.aimer);
    for (const comet &c : g.comets)
        check_comet(c);
    // A zoom or body scale of zero or infinity can no longer be changed by the keys and turns
    // world points into no point at all.
    expect(std::isnormal(scale) && scale > 0, "the zoom is not a positive number");
    expect(std::isnormal(planet_scale) && planet_scale > 0,
           "the body scale is not a positive number");
    expect(g.comets_left >= 0 && g.comets_left <= COMETS_PER_GAME, "comets left out of range");
    expect(g.scores.hits + static_cast<int>(g.comets.size()) <= COMETS_PER_GAME - g.comets_left,
           "more comets hit or flying than were fired");
}

// A key's work for 64 * |n| frames, done by `act` (given whether n > 0).
template <class work> void hold_for_minutes(int n, work act) {
    for (int i = 0; i < 64 * (n < 0 ? -n : n); i++)
        act(n > 0);
}

// The view keys alone, as if held for n frames.
void view_held(int key_more, int key_less, int n) {
    hold_for_minutes(n, [=](bool more) {
        key[more ? key_more : key_less] = 1;
        view_keys(read_controls());
        key[more ? key_more : key_less] = 0;
    });
}

// The screen, to which only the changed parts of the buffer are copied, shows what it holds.
void look(BITMAP *buffer) {
    for (int y = 0; y < buffer->h; y++)
        expect(std::memcmp(buffer->line[y], screen_stand_in->line[y], buffer->w * 2) == 0,
               "the screen does not show what the buffer holds");
}

void congratulated(scorekeeper &keeper, int place) {
    expect(place >= 0 && place < HIGHSCORES, "a place outside the table");
    expect(keeper.highscores[place] == keeper.score, "the score is not at its place");
    for (int i = 1; i < HIGHSCORES; i++)
        expect(keeper.highscores[i - 1] >= keeper.highscores[i], "the table is not best first");
    keeper.congratulate(screen_stand_in, place);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    start_headless(ZARVOK_DAT);
    background = asset_bitmap(data_background);
    buffer = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    screen_stand_in = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    score_filename = scratch_folder() + "/.zarvok_score";
    create_planets(); // the bodies' vector, kept from input to input, is made here once
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEADER)
        return -1;
    // The game as the program starts it, without the warm-up, whose length is chance.
    std::memset(const_cast<char *>(key), 0, KEY_MAX);
    scale = START_SCALE;
    planet_scale = START_PLANET_SCALE;
    seed_random(data[0] | data[1] << 8);
    unlink(score_filename.c_str()); // no table yet: thirty zeros
    if (data[5] & 1) {
        int lowest[HIGHSCORES];
        std::fill(std::begin(lowest), std::end(lowest), -1000);
        expect(write_highscores(score_filename, lowest).empty(), "the table could not be made");
    }
    blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    create_planets();
    game g(background, buffer);
    g.scores.congratulation = congratulated;
    g.recording_games = true;
    changed.watch(buffer);

    view_held(KEY_EQUALS, KEY_MINUS, static_cast<int8_t>(data[2]));
    view_held(KEY_0, KEY_9, static_cast<int8_t>(data[3]));
    hold_for_minutes(data[4], [&](bool) { rescale(g.aimer.speed, 0.9); });
    if (int left = data[6] & 15) {
        g.comets_left = std::min(left, COMETS_PER_GAME);
        g.fire_delay = std::min(data[6] >> 4, FIRE_DELAY);
        g.played = true;
    }

    long frames = 0;
    for (size_t i = HEADER; i + 2 <= size && frames < MAX_FRAMES; i += 2) {
        unsigned bits = data[i] | data[i + 1] << 8;
        for (int k = 0; k < KEY_COUNT; k++)
            key[KEYS[k]] = bits >> k & 1;
        long hold = 1 + (bits >> 11);
        for (long f = 0; f < hold && frames < MAX_FRAMES; f++) {
            frame(g, read_controls());
            check_frame(g);
            changed.copy(screen_stand_in);
            frames++;
        }
    }
    if (frames > 0) // the screen shows the buffer once a frame has been copied
        look(buffer);

    // Every game begun by Enter was recorded, and plays back to the same end.
    end_recording(g, QUIT_PLAYING);
    for (const recording &r : g.ended) {
        recording back;
        expect(decode(encode(r), ZARVOK_VERSION, back).empty(), "a recording does not read back");
        game again(background, buffer);
        playback p = play_back(again, back, UNSHOWN, [] { return false; });
        expect(p.matched(back), "a recording does not play back as recorded");
    }

    std::string damage;
    expect(write_highscores(score_filename, g.scores.highscores).empty(),
           "the table could not be saved");
    int again[HIGHSCORES];
    expect(read_highscores(score_filename, again, damage).empty(),
           "the saved table cannot be read");
    expect(std::memcmp(again, g.scores.highscores, sizeof again) == 0,
           "the saved table reads back otherwise");
    return 0;
}
