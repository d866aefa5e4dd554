#include "shell/choices.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/files.h"

namespace {

// The file is read through the library's configuration calls, in a state of its own, so that
// it changes no other setting of the game. It is written directly: the library's calls write
// into the settings that override every file, as the sound's for ALSA do, when there are any.
const char SECTION[] = "screen";
const char KEY[] = "mode";
const char WINDOW[] = "window";
const char FULL[] = "fullscreen";
// The kind of full screen, and the window's size as WxH.
const char KIND_KEY[] = "fullscreen";
const char DESKTOP_KIND[] = "desktop";
const char VIDEO_MODE_KIND[] = "video-mode";
const char SIZE_KEY[] = "window";

// The file written holds four short lines.
const off_t LONGEST = 4096;

std::string config_folder() {
    const char *folder = std::getenv("XDG_CONFIG_HOME");
    if (folder && folder[0] == '/')
        return folder;
    std::string home = home_directory();
    return home.empty() ? "" : home + "/.config";
}

// What a short regular file holds; nothing for anything else. Opening it never blocks.
std::string contents(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string text;
    struct stat s;
    if (fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_size <= LONGEST) {
        text.resize(static_cast<size_t>(s.st_size));
        ssize_t n = read(fd, &text[0], text.size());
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    close(fd);
    return text;
}

// Lines of printable ASCII, as the game writes them: the library's reading of configuration
// text can overrun its buffers on some sequences of UTF-8 and never meets them here.
bool plain_text(const std::string &text) {
    for (unsigned char c : text)
        if ((c < ' ' || c > '~') && c != '\n' && c != '\r' && c != '\t')
            return false;
    return true;
}

std::string failed(const std::string &path) {
    return path + ": " + std::strerror(errno);
}

// Run by root with a player's home (as sudo -E does), what the game makes there stays the
// player's: it takes the owner and group of the folder it is made in. Anyone else makes files
// of their own.
bool give_to_player(const std::string &made, int fd = -1) {
    if (geteuid() != 0)
        return true;
    struct stat folder;
    if (stat(made.substr(0, made.rfind('/')).c_str(), &folder) != 0)
        return false;
    return (fd >= 0 ? fchown(fd, folder.st_uid, folder.st_gid)
                    : lchown(made.c_str(), folder.st_uid, folder.st_gid)) == 0;
}

} // namespace

std::string choices_filename() {
    std::string folder = config_folder();
    return folder.empty() ? "" : folder + "/zarvok/zarvok.cfg";
}

screen_mode remembered_mode(screen_mode otherwise) {
    std::string text = contents(choices_filename());
    if (text.empty() || !plain_text(text))
        return otherwise;
    push_config_state();
    set_config_data(text.data(), static_cast<int>(text.size()));
    std::string chosen = get_config_string(SECTION, KEY, "");
    pop_config_state();
    return chosen == WINDOW ? IN_WINDOW : chosen == FULL ? FULL_SCREEN : otherwise;
}

// Writes the file anew with the text.
std::string write_choices(const std::string &text);

std::string remember_mode(screen_mode chosen) {
    return write_choices(std::string("[") + SECTION + "]\n" + KEY + " = " +
                         (chosen == IN_WINDOW ? WINDOW : FULL) + "\n");
}

std::string write_choices(const std::string &text) {
    std::string path = choices_filename();
    if (path.empty())
        return "there is no home directory to keep it in";
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) == 0 ? !give_to_player(folder) : errno != EEXIST)
            return failed(folder);
    }
    // Written beside the file and renamed over it: the file is always whole, and whatever
    // stood in its place (a link, a FIFO) is replaced, not written through.
    std::string written = path + ".XXXXXX";
    int fd = mkstemp(&written[0]);
    if (fd < 0)
        return failed(path.substr(0, path.rfind('/')));
    bool whole = give_to_player(written, fd) &&
                 write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    std::string problem = whole ? "" : failed(written);
    if (close(fd) != 0 && whole)
        problem = failed(written);
    if (!problem.empty()) {
        unlink(written.c_str());
        return problem;
    }
    if (rename(written.c_str(), path.c_str()) != 0) {
        std::string problem = failed(path);
        unlink(written.c_str());
        return problem;
    }
    return "";
}

screen_choice remembered_choice() {
    screen_choice c;
    c.mode = remembered_mode(FULL_SCREEN);
    std::string text = contents(choices_filename());
    if (text.empty() || !plain_text(text))
        return c;
    push_config_state();
    set_config_data(text.data(), static_cast<int>(text.size()));
    std::string kind = get_config_string(SECTION, KIND_KEY, "");
    std::string size = get_config_string(SECTION, SIZE_KEY, "");
    pop_config_state();
    c.kind = kind == VIDEO_MODE_KIND ? VIDEO_MODE : DESKTOP;
    int w, h;
    char end;
    if (std::sscanf(size.c_str(), "%dx%d%c", &w, &h, &end) == 2 && w > 0 && h > 0 && w <= 1 << 15 &&
        h <= 1 << 15) {
        c.window_width = w;
        c.window_height = h;
    }
    return c;
}

std::string remember_choice(const screen_choice &chosen) {
    std::string text = std::string("[") + SECTION + "]\n" + KEY + " = " +
                       (chosen.mode == IN_WINDOW ? WINDOW : FULL) + "\n" + KIND_KEY + " = " +
                       (chosen.kind == VIDEO_MODE ? VIDEO_MODE_KIND : DESKTOP_KIND) + "\n";
    if (chosen.window_width > 0 && chosen.window_height > 0)
        text += std::string(SIZE_KEY) + " = " + std::to_string(chosen.window_width) + "x" +
                std::to_string(chosen.window_height) + "\n";
    return write_choices(text);
}
