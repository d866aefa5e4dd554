// Drawing of boxes and lines whose pixel coordinates may lie anywhere, even far outside the
// int range: only what can reach the bitmap is handed to the library, so the cost stays
// bounded however far the view is zoomed.
#pragma once

#include "view/view.h"

struct BITMAP;

// The whole sprite stretched onto the box, mask-colour pixels left out.
void draw_stretched(BITMAP *sprite, BITMAP *dest, const box &b);

// The sprite scaled by `zoom` and turned by `turn` about its centre, mask-colour pixels left
// out, as the library's rotate_scaled_sprite draws it with the unturned top-left corner at
// (left, top) and the zoom converted by ftofix; `turn` is the library's fixed-point angle,
// 256 << 16 to a full turn, clockwise on the screen. The library draws every picture that
// stays within its fixed-point range; a larger one is drawn here over the part that shows.
// Returns the square outside which it sets no pixel, whatever the turn; side 0 if it draws
// nothing.
box draw_turned(BITMAP *sprite, BITMAP *dest, long long left, long long top, int turn, double zoom);

// Whether draw_stretched and draw_turned with the same arguments would set every pixel of
// dest's clipping rectangle, so that nothing drawn there before can show. Said only of
// pictures larger than the screen whose every pixel over the rectangle is opaque, with room to
// spare for the turned ones; false where that is not sure.
bool stretched_covers(BITMAP *sprite, BITMAP *dest, const box &b);
bool turned_covers(BITMAP *sprite, BITMAP *dest, long long left, long long top, int turn,
                   double zoom);

// Copies the area or the box from background onto dest at the same place.
void copy_area(BITMAP *background, BITMAP *dest, const area &a);
void copy_box(BITMAP *background, BITMAP *dest, const box &b);

// Copies boxes from background onto dest, one after another with nothing else drawn in
// between: a box that lies within the largest one copied so far is background already and is
// skipped. Zoomed in far, or with the bodies magnified, every body's and comet's box covers the
// whole screen, and one copy does for all of them.
class eraser {
  public:
    eraser(BITMAP *background, BITMAP *dest) : background(background), dest(dest) {}
    void copy(const box &b);

  private:
    BITMAP *background, *dest;
    area largest = {0, 0, 0, 0}; // the largest part copied
};

// A straight line between two pixel points.
struct segment {
    long long x0, y0, x1, y1;
};
void draw_segment(BITMAP *dest, const segment &s, int colour);
// Copies from background onto dest the pixels draw_segment sets for the segment, and no
// others: the stars under a line come back, and whatever lies beside it stays.
void erase_segment(BITMAP *background, BITMAP *dest, const segment &s);
