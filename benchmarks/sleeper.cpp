// The floor that benchmarks/fps measures the game's frame intervals against: a program that
// does nothing but what the game's frame loop does around its frames, on the same X server at
// the same time. It waits for its next 60 Hz frame as the game does (shell/pacer.h), syncs
// with the X server as the game's retrace wait does, and stamps the moment in the file it is
// given (benchmarks/stamps.h), until it is stopped.
//     sleeper STAMP_FILE    (the X server is DISPLAY's)
#include <X11/Xlib.h>
#include <cstdio>

#include "benchmarks/stamps.h"
#include "shell/pacer.h"

int main(int argc, char **argv) {
    Display *d = XOpenDisplay(nullptr);
    volatile uint64_t *file = argc == 2 ? open_stamps(argv[1]) : nullptr;
    if (!d || !file) {
        std::fputs("usage: sleeper STAMP_FILE, with DISPLAY set\n", stderr);
        return 2;
    }
    pacer pace;
    for (;;) {
        XSync(d, False);
        stamp(file);
        pace.wait();
    }
}
