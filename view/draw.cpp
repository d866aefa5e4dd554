#include "view/draw.h"

#include <cstdint>

// The library's inline rotate_scaled_sprite, compiled into this file from its header, turns the
// picture's corner into fixed point by shifting it left 16 bits. A corner left of or above the
// bitmap is negative, and C++ leaves such a shift undefined, though every compiler shifts as
// the library means: the picture lands where it should. Declared before the header, so that a
// sanitizer build drops that one check in that one function and keeps all the others.
extern "C" {
static inline void rotate_scaled_sprite(BITMAP *, BITMAP *, int, int, int32_t, int32_t)
    __attribute__((no_sanitize("shift-base")));
}

#include <algorithm>
#include <allegro.h>
#include <cmath>
#include <limits>

namespace {

// The part of a box that lies on the bitmap's clipping rectangle, right and bottom exclusive.
struct area {
    long long left, top, right, bottom;
    bool empty() const { return left >= right || top >= bottom; }
};

area visible(BITMAP *dest, const box &b) {
    return {std::max<long long>(b.left, dest->cl), std::max<long long>(b.top, dest->ct),
            std::min<long long>(b.left + b.side, dest->cr),
            std::min<long long>(b.top + b.side, dest->cb)};
}

// Above this side the library's stretcher slows down with the size of the whole box, not the
// part that shows, and its fixed-point steps overflow.
const long long LIBRARY_SIDE = 1024;

// A huge box shows only a few of the sprite's pixels, each as a large square: fill those.
void fill_pixels(BITMAP *sprite, BITMAP *dest, const box &b, const area &a) {
    int mask = bitmap_mask_color(sprite);
    auto source = [&b](long long p, long long start, int n) {
        return static_cast<int>((p - start) * n / b.side);
    };
    // First pixel of the box showing source pixel s.
    auto first = [&b](int s, long long start, int n) {
        return start + (static_cast<long long>(s) * b.side + n - 1) / n;
    };
    int sx0 = source(a.left, b.left, sprite->w), sx1 = source(a.right - 1, b.left, sprite->w);
    int sy0 = source(a.top, b.top, sprite->h), sy1 = source(a.bottom - 1, b.top, sprite->h);
    for (int sy = sy0; sy <= sy1; sy++) {
        int top = static_cast<int>(std::max(first(sy, b.top, sprite->h), a.top));
        int bottom = static_cast<int>(std::min(first(sy + 1, b.top, sprite->h), a.bottom));
        for (int sx = sx0; sx <= sx1; sx++) {
            int c = getpixel(sprite, sx, sy);
            if (c == mask)
                continue;
            int left = static_cast<int>(std::max(first(sx, b.left, sprite->w), a.left));
            int right = static_cast<int>(std::min(first(sx + 1, b.left, sprite->w), a.right));
            rectfill(dest, left, top, right - 1, bottom - 1, c);
        }
    }
}

} // namespace

void stretch_sprite(BITMAP *sprite, BITMAP *dest, const box &b) {
    if (b.side <= 0)
        return;
    area a = visible(dest, b);
    if (a.empty())
        return;
    if (b.side <= LIBRARY_SIDE)
        masked_stretch_blit(sprite, dest, 0, 0, sprite->w, sprite->h, static_cast<int>(b.left),
                            static_cast<int>(b.top), static_cast<int>(b.side),
                            static_cast<int>(b.side));
    else
        fill_pixels(sprite, dest, b, a);
}

namespace {

// The library turns sprites in 16.16 fixed point. A picture reaching 32768 pixels from the
// origin wraps round (a comet far off the screen shows up on it) or vanishes, and the
// library's steps drift by dozens of pixels across pictures tens of thousands of pixels wide.
// It is given only pictures whose turned square stays within this distance of the origin.
const double TURN_RANGE = 16384;

// pixel() saturates here: a corner this far away has lost its true place.
const long long SATURATED = pixel(std::numeric_limits<double>::infinity());

// Along a row of pixels a sprite coordinate goes s, s + d, s + 2d, ...: the steps j, at most
// `limit`, at which it lies in [low, high), as the range [first, last).
struct steps {
    double first, last;
};

steps steps_within(double s, double d, double low, double high, double limit) {
    steps j = {0, limit};
    if (d > 0)
        j = {std::ceil((low - s) / d), std::ceil((high - s) / d)};
    else if (d < 0)
        j = {std::floor((s - high) / -d) + 1, std::floor((s - low) / -d) + 1};
    else if (!(s >= low && s < high))
        j = {0, 0};
    return {std::clamp(j.first, 0.0, limit), std::clamp(j.last, 0.0, limit)};
}

// A picture too large for the library: every pixel of the visible area takes the sprite pixel
// under its centre. Each row is drawn as one line per sprite pixel it crosses, so the cost
// follows the visible area whatever the picture's size.
void map_turned(BITMAP *sprite, BITMAP *dest, double cx, double cy, int turn, double zoom,
                const area &a) {
    double t = turn * (2 * M_PI / 16777216.0);
    // One pixel to the right moves the sprite point by (dx, dy).
    double dx = std::cos(t) / zoom, dy = -std::sin(t) / zoom;
    int mask = bitmap_mask_color(sprite), w = sprite->w, h = sprite->h;
    int left = static_cast<int>(a.left);
    double width = static_cast<double>(a.right - a.left);
    for (int y = static_cast<int>(a.top); y < a.bottom; y++) {
        // The sprite point under the centre of the row's first pixel.
        double px = left + 0.5 - cx, py = y + 0.5 - cy;
        double sx0 = px * dx - py * dy + w / 2.0, sy0 = px * dy + py * dx + h / 2.0;
        steps on_x = steps_within(sx0, dx, 0, w, width), on_y = steps_within(sy0, dy, 0, h, width);
        double j = std::max(on_x.first, on_y.first), end = std::min(on_x.last, on_y.last);
        while (j < end) {
            // Rounding at the sprite's edges may step a hair outside it: stay on its pixels.
            double sx = sx0 + j * dx, sy = sy0 + j * dy;
            int ix = std::clamp(static_cast<int>(std::floor(sx)), 0, w - 1);
            int iy = std::clamp(static_cast<int>(std::floor(sy)), 0, h - 1);
            double n = std::min(steps_within(sx0, dx, ix, ix + 1, end).last,
                                steps_within(sy0, dy, iy, iy + 1, end).last);
            n = std::max(n, j + 1);
            int colour = getpixel(sprite, ix, iy);
            if (colour != mask)
                hline(dest, left + static_cast<int>(j), y, left + static_cast<int>(n) - 1, colour);
            j = n;
        }
    }
}

} // namespace

void turn_sprite(BITMAP *sprite, BITMAP *dest, long long left, long long top, int turn,
                 double zoom) {
    if (!(zoom > 0) || std::llabs(left) >= SATURATED || std::llabs(top) >= SATURATED)
        return;
    // The turned picture lies within r of its centre.
    double cx = left + sprite->w * zoom / 2, cy = top + sprite->h * zoom / 2;
    double r = zoom * std::hypot(sprite->w, sprite->h) / 2;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r))
        return;
    area a = visible(dest, {pixel(cx - r - 1), pixel(cy - r - 1), pixel(2 * r + 3)});
    if (a.empty())
        return;
    if (cx - r >= -TURN_RANGE && cx + r <= TURN_RANGE && cy - r >= -TURN_RANGE &&
        cy + r <= TURN_RANGE)
        rotate_scaled_sprite(dest, sprite, static_cast<int>(left), static_cast<int>(top), turn,
                             ftofix(zoom));
    else
        map_turned(sprite, dest, cx, cy, turn, zoom, a);
}

void copy_box(BITMAP *background, BITMAP *dest, const box &b) {
    if (b.side <= 0)
        return;
    area a = visible(dest, b);
    if (a.empty())
        return;
    int left = static_cast<int>(a.left), top = static_cast<int>(a.top);
    blit(background, dest, left, top, left, top, static_cast<int>(a.right - a.left),
         static_cast<int>(a.bottom - a.top));
}

namespace {

// The library's own line clipping multiplies coordinates, so it must only see moderate
// values; within this range it draws the line exactly as given.
const long long LINE_RANGE = 16384;

bool in_range(long long v) {
    return v >= -LINE_RANGE && v <= LINE_RANGE;
}

// Cuts the segment down to the square of LINE_RANGE (Liang-Barsky); false if nothing is left.
bool clip(double &x0, double &y0, double &x1, double &y1) {
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    const double lo = -LINE_RANGE, hi = LINE_RANGE;
    double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - lo, hi - x0, y0 - lo, hi - y0};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
    x0 = ax, y0 = ay, x1 = bx, y1 = by;
    return true;
}

} // namespace

void draw_line(BITMAP *dest, long long x0, long long y0, long long x1, long long y1, int colour) {
    if (in_range(x0) && in_range(y0) && in_range(x1) && in_range(y1)) {
        line(dest, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
             static_cast<int>(y1), colour);
        return;
    }
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (clip(ax, ay, bx, by))
        line(dest, static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx),
             static_cast<int>(by), colour);
}
