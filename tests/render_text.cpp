// Prints how the library's built-in font draws a text: one row of '#' and '.' per pixel row.
// The end-to-end tests read texts off screenshots by comparing them with this.
#include <allegro.h>
#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_text TEXT\n");
        return 2;
    }
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    int w = text_length(font, argv[1]), h = text_height(font);
    BITMAP *bmp = create_bitmap(w, h);
    clear_bitmap(bmp);
    textout_ex(bmp, font, argv[1], 0, 0, makecol(255, 255, 255), -1);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            std::putchar(getpixel(bmp, x, y) ? '#' : '.');
        std::putchar('\n');
    }
    destroy_bitmap(bmp);
    return 0;
}
END_OF_MAIN()
