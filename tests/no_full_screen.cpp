// Preloaded into the game (LD_PRELOAD), makes every full-screen mode fail, as on displays that
// offer none of the game's size: the game then opens its window.
#include <allegro.h>
#include <cstring>
#include <dlfcn.h>

extern "C" int set_gfx_mode(int card, int w, int h, int v_w, int v_h) {
    static auto library_set =
        reinterpret_cast<int (*)(int, int, int, int, int)>(dlsym(RTLD_NEXT, "set_gfx_mode"));
    if (card == GFX_AUTODETECT_FULLSCREEN) {
        std::strcpy(allegro_error, "no full-screen mode here");
        return -1;
    }
    return library_set(card, w, h, v_w, v_h);
}
