#include "shell/choices.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <optional>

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
const size_t LONGEST = 4096;

std::string config_folder() {
    const char *folder = std::getenv("XDG_CONFIG_HOME");
    if (folder && folder[0] == '/')
        return folder;
    std::string home = home_directory();
    return home.empty() ? "" : home + "/.config";
}

// What a short regular file holds; nothing for anything else, which is never opened.
std::string contents(const std::string &path) {
    std::optional<std::string> text;
    // One byte more than the game writes tells a longer file.
    if (path.empty() || !read_file(path, LONGEST + 1, text).empty() || !text ||
        text->size() > LONGEST)
        return "";
    return *text;
}

// Lines of printable ASCII, as the game writes them: the library's reading of configuration
// text can overrun its buffers on some sequences of UTF-8 and never meets them here.
bool plain_text(const std::string &text) {
    for (unsigned char c : text)
        if ((c < ' ' || c > '~') && c != '\n' && c != '\r' && c != '\t')
            return false;
    return true;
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
    std::string problem = make_folders(path);
    if (!problem.empty())
        return problem;
    // Written beside the file and renamed over it: the file is always whole, and whatever
    // stood in its place (a link, a FIFO) is replaced, not written through.
    return replace_file(path, text);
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
