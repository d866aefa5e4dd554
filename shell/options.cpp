#include "shell/options.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::string read_options(int argc, const char *const *argv, options &chosen) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!std::strcmp(a, "--help"))
            chosen.help = true;
        else if (!std::strcmp(a, "--version"))
            chosen.version = true;
        else if (!std::strcmp(a, "--window")) {
            chosen.mode_chosen = true;
            chosen.mode = IN_WINDOW;
        } else if (!std::strcmp(a, "--fullscreen") || !std::strcmp(a, "--video-mode")) {
            chosen.mode_chosen = chosen.kind_chosen = true;
            chosen.mode = FULL_SCREEN;
            chosen.kind = a[2] == 'f' ? DESKTOP : VIDEO_MODE;
        } else if (!std::strcmp(a, "--no-record"))
            chosen.record = false;
        else if (!std::strcmp(a, "--replay") || !std::strcmp(a, "--timedemo")) {
            if (i + 1 == argc)
                return std::string("option '") + a + "' needs a recording";
            chosen.timedemo = a[2] == 't';
            chosen.replay = argv[++i];
        } else
            return std::string("unknown option '") + a + "'";
    }
    return "";
}

std::string usage() {
    return "Usage: zarvok [--window | --fullscreen | --video-mode] [--no-record]\n"
           "       zarvok [--window | --fullscreen | --video-mode] --replay FILE\n"
           "       zarvok [--window | --fullscreen | --video-mode] --timedemo FILE\n"
           "       zarvok --help | --version\n";
}

std::string help() {
    return usage() +
           "\n"
           "Aim comets through a moving solar system to hit the Earth.\n"
           "\n"
           "Options:\n"
           "  --window      play in a window, this time and the next ones\n"
           "  --fullscreen  play full screen at the desktop's resolution, the picture\n"
           "                scaled to fill it, this time and the next ones\n"
           "  --video-mode  play full screen by switching the screen to the game's own\n"
           "                1024x768, where the X server can, this time and the next ones\n"
           "  --no-record   keep no recordings of this run's games\n"
           "  --replay FILE play a recorded game back, then say whether it came out as\n"
           "                recorded (exit status 0) or not (1)\n"
           "  --timedemo FILE  the same, as fast as the machine can draw it, and say how fast\n"
           "  --help        print this help and exit\n"
           "  --version     print the version and exit\n"
           "\n"
           "The first run is full screen. F11 or Alt+Enter switches between a window and\n"
           "full screen at any time; the window can be made larger, the picture scaled to\n"
           "it. The last choice, and the window's size, hold for the next run.\n"
           "\n"
           "Every game is recorded, and the last and the best are kept. Left waiting at\n"
           "the title for 30 seconds, the game plays the best one back, until a key.\n"
           "\n"
           "Keys:\n"
           "  Left / Right      turn the comet\n"
           "  Up / Down         raise / lower its launch speed\n"
           "  Space             fire (hold it)\n"
           "  Enter             new game / finish the current one once all its comets are fired\n"
           "  + / -             zoom in / out\n"
           "  9 / 0             make the planets smaller / larger\n"
           "  Tab               back to the normal view\n"
           "  M                 sound off / on\n"
           "  P                 pause / go on\n"
           "  F11 / Alt+Enter   switch between a window and full screen\n"
           "  Esc               quit\n"
           "\n"
           "Files:\n"
           "  ~/.zarvok_score   the thirty best scores\n"
           "  $XDG_CONFIG_HOME/zarvok/zarvok.cfg (~/.config/zarvok/zarvok.cfg)\n"
           "                    the choice of a window or full screen, and the window's size\n"
           "  $XDG_DATA_HOME/zarvok/ (~/.local/share/zarvok/)\n"
           "                    best-game.zvr and last-game.zvr, the recordings of the best\n"
           "                    finished game and of the last game played\n";
}

std::string version() {
    return std::string("zarvok ") + ZARVOK_VERSION + "\n";
}

int open_missing_descriptors() {
    int missing = 0;
    for (int fd = 0; fd < 3; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor: those below it are open.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
        missing |= 1 << fd;
    }
    return missing;
}

std::string print(FILE *out, const std::string &text) {
    errno = 0;
    if (std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0)
        return "";
    return std::strerror(errno ? errno : EIO);
}
