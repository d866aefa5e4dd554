// Linked into the test build of the game, where the end-to-end tests step in by environment:
//
// ZARVOK_SEED=N: the random numbers start from the seed N, not from the clock, so that the same
// start-up gives the same warm-up and the same comets.
//
// ZARVOK_SCRIPT=FILE: the frames of play take their controls from FILE instead of the keys and
// the pad, until it ends; then the keys play again. Each line of FILE is either a number of
// frames and the controls held in them, by name ("11 FIRE", "300" for none, "1 NEW_GAME"), or
// "hold": once the frame before has reached the screen, the game stands still until the test
// has looked, as below. A playback (--replay) plays its own controls, but counts its frames
// against FILE and holds where it says. The key waits (the prompt, the congratulation, the final
// table) still take the keys.
//
// ZARVOK_DUMP=FOLDER: the folder of the hand-overs. When the file "request" appears there, the
// game takes it away, writes its back buffer as it has just copied it to the screen into
// "buffer.ppm", then stands still until the test has looked and removed that file. A request
// made at once after the last look is never missed: it waits for the next copy. At a "hold" of
// the script, the game writes "held" there, holding the number of frames shown so far, and
// stands still until the test removes it.
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <xalleg.h>

#include "input/controls.h"
#include "input/requests.h"
#include "sim/random.h"
#include "view/changes.h"

namespace {

const char *const NAMES[CONTROLS] = {
    "TURN_LEFT",   "TURN_RIGHT",   "SPEED_UP", "SPEED_DOWN",    "FIRE",
    "NEW_GAME",    "ZOOM_IN",      "ZOOM_OUT", "LARGER_BODIES", "SMALLER_BODIES",
    "NORMAL_VIEW", "SOUND_SWITCH", "PAUSE",    "QUIT",          "AWAY"};

[[noreturn]] void refuse(const std::string &why) {
    std::fprintf(stderr, "zarvok test build: %s\n", why.c_str());
    std::exit(3);
}

// One line of the script: frames with controls held, or a hold (frames 0).
struct step {
    long frames;
    control_set held;
};

std::vector<step> read_script(const char *path) {
    std::ifstream in(path);
    if (!in)
        refuse(std::string("cannot read the script ") + path);
    std::vector<step> script;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#')
            continue;
        if (first == "hold") {
            script.push_back({0, {}});
            continue;
        }
        step s{std::strtol(first.c_str(), nullptr, 10), {}};
        if (s.frames <= 0)
            refuse("not a number of frames: " + line);
        for (std::string name; words >> name;) {
            int c = 0;
            while (c < CONTROLS && name != NAMES[c])
                c++;
            if (c == CONTROLS)
                refuse("no such control: " + name);
            s.held.hold(static_cast<control>(c));
        }
        script.push_back(s);
    }
    return script;
}

std::vector<step> script;
size_t next = 0;    // the step of the next frame
long used = 0;      // frames of that step already run
long shown = 0;     // frames shown so far
std::string folder; // ZARVOK_DUMP's

bool scripted(control_set &held) {
    if (next >= script.size())
        return false;
    held = script[next].held;
    return true;
}

void flush_x() {
    XLOCK();
    XSync(_xwin.display, False);
    XUNLOCK();
}

void wait_while_there(const std::string &path) {
    while (access(path.c_str(), F_OK) == 0 && !quit_requested())
        usleep(10000);
}

void hold() {
    std::string held = folder + "/held", part = held + ".part";
    flush_x();
    if (FILE *f = std::fopen(part.c_str(), "w")) {
        std::fprintf(f, "%ld\n", shown);
        std::fclose(f);
        std::rename(part.c_str(), held.c_str());
    }
    wait_while_there(held);
}

void write_buffer(BITMAP *buffer, const std::string &path) {
    std::string part = path + ".part";
    FILE *f = std::fopen(part.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", buffer->w, buffer->h);
    for (int y = 0; y < buffer->h; y++)
        for (int x = 0; x < buffer->w; x++) {
            int c = getpixel(buffer, x, y);
            std::fputc(getr16(c), f);
            std::fputc(getg16(c), f);
            std::fputc(getb16(c), f);
        }
    std::fclose(f);
    std::rename(part.c_str(), path.c_str());
}

void dump_on_request(BITMAP *buffer) {
    std::string request = folder + "/request";
    if (unlink(request.c_str()) != 0)
        return;
    // Whatever the library still holds for the X server goes out before anyone looks.
    flush_x();
    std::string dumped = folder + "/buffer.ppm";
    write_buffer(buffer, dumped);
    wait_while_there(dumped);
}

void after_each_copy(BITMAP *buffer) {
    shown++;
    if (!folder.empty())
        dump_on_request(buffer);
    if (next < script.size() && ++used >= script[next].frames) {
        next++;
        used = 0;
    }
    for (; next < script.size() && script[next].frames == 0; next++)
        hold();
}

uint32_t seed_given() {
    return static_cast<uint32_t>(std::strtoul(std::getenv("ZARVOK_SEED"), nullptr, 10));
}

bool install() {
    if (const char *f = std::getenv("ZARVOK_DUMP"))
        folder = f;
    if (const char *path = std::getenv("ZARVOK_SCRIPT")) {
        script = read_script(path);
        if (folder.empty() && !script.empty())
            refuse("a script needs ZARVOK_DUMP, the folder where it holds");
        given_controls = scripted;
    }
    if (std::getenv("ZARVOK_SEED"))
        start_seed = seed_given;
    after_copy = after_each_copy;
    return true;
}

const bool installed = install();

} // namespace
