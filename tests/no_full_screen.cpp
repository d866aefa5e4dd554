// Preloaded into the game (LD_PRELOAD), makes every full-screen mode of the library fail, as on
// displays that offer none of the game's size. It also says that the X server switches video
// modes, as such displays do, so that the game asks the library for full screen rather than the
// window manager: the game then opens its window.
#include <allegro.h>
#include <cstring>
#include <dlfcn.h>

// Xlib's names clash with the library's, so it comes last.
#include <X11/Xlib.h>

extern "C" int set_gfx_mode(int card, int w, int h, int v_w, int v_h) {
    static auto library_set =
        reinterpret_cast<int (*)(int, int, int, int, int)>(dlsym(RTLD_NEXT, "set_gfx_mode"));
    if (card == GFX_AUTODETECT_FULLSCREEN) {
        std::strcpy(allegro_error, "no full-screen mode here");
        return -1;
    }
    return library_set(card, w, h, v_w, v_h);
}

extern "C" Bool XQueryExtension(Display *d, const char *name, int *opcode, int *event, int *error) {
    static auto x_query = reinterpret_cast<Bool (*)(Display *, const char *, int *, int *, int *)>(
        dlsym(RTLD_NEXT, "XQueryExtension"));
    if (!std::strcmp(name, "XFree86-VidModeExtension")) {
        *opcode = *event = *error = 0;
        return True;
    }
    return x_query(d, name, opcode, event, error);
}
