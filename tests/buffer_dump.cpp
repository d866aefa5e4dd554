// Linked into a test build of the game: when the file "request" appears in the folder named by
// ZARVOK_DUMP, the game takes it away, writes its back buffer as it has just copied it to the
// screen into "buffer.ppm" there, then stands still until the test has looked and removed that
// file. A request made at once after the last look is never missed: it waits for the next copy.
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <xalleg.h>

#include "view/changes.h"

namespace {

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

void on_request(BITMAP *buffer) {
    static const char *folder = std::getenv("ZARVOK_DUMP");
    if (!folder)
        return;
    std::string request = std::string(folder) + "/request";
    if (unlink(request.c_str()) != 0)
        return;
    // Whatever the library still holds for the X server goes out before anyone looks.
    XLOCK();
    XSync(_xwin.display, False);
    XUNLOCK();
    std::string dumped = std::string(folder) + "/buffer.ppm";
    write_buffer(buffer, dumped);
    while (access(dumped.c_str(), F_OK) == 0)
        usleep(10000);
}

const bool installed = (after_copy = on_request, true);

} // namespace
