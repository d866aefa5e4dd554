#include "view/draw.h"

#include "view/changes.h"
#include "view/library_header.h"

#include <algorithm>
#include <allegro/internal/aintern.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// A 16-bit bitmap whose rows lie in memory: the game's own bitmaps, which it draws on row by row
// itself where the library would go pixel by pixel.
bool rows_in_memory(BITMAP *b) {
    return bitmap_color_depth(b) == 16 && is_memory_bitmap(b);
}

// The part of an area that lies on the bitmap's clipping rectangle.
area visible(BITMAP *dest, const area &a) {
    return {std::max<long long>(a.left, dest->cl), std::max<long long>(a.top, dest->ct),
            std::min<long long>(a.right, dest->cr), std::min<long long>(a.bottom, dest->cb)};
}

area visible(BITMAP *dest, const box &b) {
    return visible(dest, area{b.left, b.top, b.left + b.side, b.top + b.side});
}

// Pixels left to right - 1 of row y set to one colour. Magnified sprites fill rows hundreds of
// pixels long, and neither the library's line fill nor the compiler at -O2 stores more than one
// pixel a step: on the game's 16-bit bitmaps they are stored eight at a time.
void fill_row(BITMAP *dest, int y, long long left, long long right, int colour) {
    if (!rows_in_memory(dest)) {
        hline(dest, static_cast<int>(left), y, static_cast<int>(right - 1), colour);
        return;
    }
    using eight = uint16_t __attribute__((vector_size(16)));
    const eight pixels = eight{} + static_cast<uint16_t>(colour);
    auto *p = reinterpret_cast<uint16_t *>(bmp_write_line(dest, y)) + left;
    long long n = right - left;
    for (; n >= 8; n -= 8, p += 8)
        std::memcpy(p, &pixels, sizeof pixels);
    for (; n > 0; n--)
        *p++ = static_cast<uint16_t>(colour);
    bmp_unwrite_line(dest);
}

// Above this side the library's stretcher slows down with the size of the whole box, not the
// part that shows, and its fixed-point steps overflow.
const long long LIBRARY_SIDE = 1024;

// Along one axis of a box larger than that, the sprite pixel that box pixel p shows, and the
// first box pixel that shows sprite pixel s; the box starts at `start`, the sprite has n pixels.
int source_pixel(const box &b, long long p, long long start, int n) {
    return static_cast<int>((p - start) * n / b.side);
}
long long first_showing(const box &b, int s, long long start, int n) {
    return start + (static_cast<long long>(s) * b.side + n - 1) / n;
}

// A huge box shows only a few of the sprite's pixels, each as a large square: fill those.
void fill_pixels(BITMAP *sprite, BITMAP *dest, const box &b, const area &a) {
    int mask = bitmap_mask_color(sprite), w = sprite->w, h = sprite->h;
    int sx0 = source_pixel(b, a.left, b.left, w), sx1 = source_pixel(b, a.right - 1, b.left, w);
    int sy0 = source_pixel(b, a.top, b.top, h), sy1 = source_pixel(b, a.bottom - 1, b.top, h);
    for (int sy = sy0; sy <= sy1; sy++) {
        int top = static_cast<int>(std::max(first_showing(b, sy, b.top, h), a.top));
        int bottom = static_cast<int>(std::min(first_showing(b, sy + 1, b.top, h), a.bottom));
        for (int sx = sx0; sx <= sx1; sx++) {
            int c = getpixel(sprite, sx, sy);
            if (c == mask)
                continue;
            int left = static_cast<int>(std::max(first_showing(b, sx, b.left, w), a.left));
            int right = static_cast<int>(std::min(first_showing(b, sx + 1, b.left, w), a.right));
            for (int y = top; y < bottom; y++)
                fill_row(dest, y, left, right, c);
        }
    }
}

// The library's masked_stretch_blit of the whole sprite onto the box, pixel for pixel, on the
// game's 16-bit bitmaps: box pixel i, counted from the box's left or top, shows sprite pixel
// i * n / side as the library steps, n the sprite's width or height. The library's stretcher
// takes a general path pixel by pixel, and it draws every body every frame.
void stretch_pixels(BITMAP *sprite, BITMAP *dest, const box &b, const area &a) {
    // The sprite pixels i * n / side of box pixels i, i + 1, ..., counted on without a
    // division each: a division costs more than drawing a pixel.
    struct walk {
        long long side, whole, part, at, rest;
        walk(long long i, int n, long long side)
            : side(side), whole(n / side), part(n % side), at(i * n / side), rest(i * n % side) {}
        void next() {
            at += whole;
            rest += part;
            if (rest >= side) {
                rest -= side;
                at++;
            }
        }
    };
    int width = static_cast<int>(a.right - a.left);
    int columns[LIBRARY_SIDE];
    walk column(a.left - b.left, sprite->w, b.side), row(a.top - b.top, sprite->h, b.side);
    for (int i = 0; i < width; i++, column.next())
        columns[i] = static_cast<int>(column.at);
    for (int y = static_cast<int>(a.top); y < a.bottom; y++, row.next()) {
        const auto *from = reinterpret_cast<uint16_t *>(sprite->line[row.at]);
        auto *to = reinterpret_cast<uint16_t *>(bmp_write_line(dest, y)) + a.left;
        for (int i = 0; i < width; i++)
            if (from[columns[i]] != MASK_COLOR_16)
                to[i] = from[columns[i]];
        bmp_unwrite_line(dest);
    }
}

// True if the area is the whole of dest's clipping rectangle.
bool fills_clip(BITMAP *dest, const area &a) {
    return !a.empty() && a.left == dest->cl && a.top == dest->ct && a.right == dest->cr &&
           a.bottom == dest->cb;
}

// True if no pixel of the sprite from (x0, y0) to (x1, y1), both included, is transparent.
bool opaque(BITMAP *sprite, int x0, int y0, int x1, int y1) {
    int mask = bitmap_mask_color(sprite);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (getpixel(sprite, x, y) == mask)
                return false;
    return true;
}

} // namespace

void draw_stretched(BITMAP *sprite, BITMAP *dest, const box &b) {
    if (b.side <= 0)
        return;
    area a = visible(dest, b);
    if (a.empty())
        return;
    changed.add(dest, a);
    if (b.side > LIBRARY_SIDE)
        fill_pixels(sprite, dest, b, a);
    else if (rows_in_memory(dest) && rows_in_memory(sprite))
        stretch_pixels(sprite, dest, b, a);
    else
        masked_stretch_blit(sprite, dest, 0, 0, sprite->w, sprite->h, static_cast<int>(b.left),
                            static_cast<int>(b.top), static_cast<int>(b.side),
                            static_cast<int>(b.side));
}

bool stretched_covers(BITMAP *sprite, BITMAP *dest, const box &b) {
    if (b.side <= LIBRARY_SIDE)
        return false;
    area a = visible(dest, b);
    if (!fills_clip(dest, a))
        return false;
    int w = sprite->w, h = sprite->h;
    return opaque(sprite, source_pixel(b, a.left, b.left, w), source_pixel(b, a.top, b.top, h),
                  source_pixel(b, a.right - 1, b.left, w), source_pixel(b, a.bottom - 1, b.top, h));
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
struct step_range {
    double first, last;
};

step_range steps_within(double s, double d, double low, double high, double limit) {
    step_range j = {0, limit};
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
        step_range on_x = steps_within(sx0, dx, 0, w, width),
                   on_y = steps_within(sy0, dy, 0, h, width);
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

// Steps of `d` from the 16.16 coordinate `s` until its whole part changes, or `never`.
long long steps_on_pixel(long long s, long long d, long long never) {
    long long first = s - (s & 0xFFFF);
    if (d > 0)
        return (first + 0x10000 - s + d - 1) / d;
    if (d < 0)
        return (s - first) / -d + 1;
    return never;
}

// One row of a turned sprite exactly as the library's 16-bit scanline draws it: pixels
// left_x >> 16 to right_x >> 16 of row y, each from the sprite pixel (sx >> 16, sy >> 16), mask
// colour left out, then (sx, sy) steps by (dx, dy). A magnified sprite shows each of its pixels
// on many pixels in a row, so the row is filled a run at a time.
void scanline_runs(BITMAP *dest, BITMAP *sprite, fixed left_x, int y, fixed right_x, fixed sx,
                   fixed sy, fixed dx, fixed dy) {
    long long x = left_x >> 16, last = right_x >> 16, s = sx, t = sy;
    while (x <= last) {
        long long n = std::min({steps_on_pixel(s, dx, last - x + 1),
                                steps_on_pixel(t, dy, last - x + 1), last - x + 1});
        int colour = reinterpret_cast<uint16_t *>(sprite->line[t >> 16])[s >> 16];
        if (colour != MASK_COLOR_16)
            fill_row(dest, y, x, x + n, colour);
        x += n;
        s += n * dx;
        t += n * dy;
    }
}

// The library's rotate_scaled_sprite, pixel for pixel. A sprite magnified on 16-bit bitmaps
// is drawn with the library's own geometry, the corners and rows of the turned picture, but
// a run of pixels at a time: the library's row loop goes pixel by pixel, and a comet
// magnified to fill the screen took it most of a millisecond.
void rotate_scaled(BITMAP *sprite, BITMAP *dest, int left, int top, fixed turn, fixed zoom) {
    bool magnified = zoom > itofix(1);
    if (!magnified || !rows_in_memory(dest) || !rows_in_memory(sprite)) {
        rotate_scaled_sprite(dest, sprite, left, top, turn, zoom);
        return;
    }
    // As rotate_scaled_sprite places the picture: turned about its centre.
    fixed xs[4], ys[4];
    _rotate_scale_flip_coordinates(sprite->w << 16, sprite->h << 16,
                                   left * 0x10000 + (sprite->w * zoom) / 2,
                                   top * 0x10000 + (sprite->h * zoom) / 2, sprite->w << 15,
                                   sprite->h << 15, turn, zoom, zoom, FALSE, FALSE, xs, ys);
    _parallelogram_map(dest, sprite, xs, ys, scanline_runs, FALSE);
}

} // namespace

box draw_turned(BITMAP *sprite, BITMAP *dest, long long left, long long top, int turn,
                double zoom) {
    if (!(zoom > 0) || std::llabs(left) >= SATURATED || std::llabs(top) >= SATURATED)
        return {0, 0, 0};
    // The turned picture lies within r of its centre.
    double cx = left + sprite->w * zoom / 2, cy = top + sprite->h * zoom / 2;
    double r = zoom * std::hypot(sprite->w, sprite->h) / 2;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r))
        return {0, 0, 0};
    // A pixel to spare on every side for the library's rounding.
    box drawn = {pixel(cx - r - 1), pixel(cy - r - 1), pixel(2 * r + 3)};
    area a = visible(dest, drawn);
    if (a.empty())
        return drawn;
    changed.add(dest, a);
    if (cx - r >= -TURN_RANGE && cx + r <= TURN_RANGE && cy - r >= -TURN_RANGE &&
        cy + r <= TURN_RANGE)
        rotate_scaled(sprite, dest, static_cast<int>(left), static_cast<int>(top), turn,
                      ftofix(zoom));
    else
        map_turned(sprite, dest, cx, cy, turn, zoom, a);
    return drawn;
}

namespace {

// How far, in sprite pixels, a point of a turned picture may lie from where exact arithmetic puts
// it, with room to spare: the library turns by angles rounded to 1/512 of a turn (0.43 sprite
// pixels at the sprite's corners) and places rows in fixed point; the larger pictures take the
// sprite pixel under each pixel's centre.
const double TURN_ERROR = 2;

} // namespace

bool turned_covers(BITMAP *sprite, BITMAP *dest, long long left, long long top, int turn,
                   double zoom) {
    // A sprite pixel must span a few pixels for the margin to be worth its while.
    if (!(zoom >= 2) || std::llabs(left) >= SATURATED || std::llabs(top) >= SATURATED)
        return false;
    double cx = left + sprite->w * zoom / 2, cy = top + sprite->h * zoom / 2;
    if (!std::isfinite(cx) || !std::isfinite(cy))
        return false;
    // The sprite points under the corners of the clipping rectangle; one pixel to the right
    // moves the sprite point by (c, -s), one pixel down by (s, c).
    double t = turn * (2 * M_PI / 16777216.0), c = std::cos(t) / zoom, s = std::sin(t) / zoom;
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (int x : {dest->cl, dest->cr})
        for (int y : {dest->ct, dest->cb}) {
            double u = x - cx, v = y - cy;
            double sx = sprite->w / 2.0 + u * c + v * s, sy = sprite->h / 2.0 - u * s + v * c;
            x0 = std::min(x0, sx - TURN_ERROR);
            x1 = std::max(x1, sx + TURN_ERROR);
            y0 = std::min(y0, sy - TURN_ERROR);
            y1 = std::max(y1, sy + TURN_ERROR);
        }
    if (dest->cl >= dest->cr || dest->ct >= dest->cb || x0 < 0 || y0 < 0 || x1 > sprite->w ||
        y1 > sprite->h)
        return false;
    return opaque(sprite, static_cast<int>(x0), static_cast<int>(y0),
                  std::min(static_cast<int>(x1), sprite->w - 1),
                  std::min(static_cast<int>(y1), sprite->h - 1));
}

namespace {

// Copies an area that lies within dest's clipping rectangle.
void copy_visible(BITMAP *background, BITMAP *dest, const area &a) {
    changed.add(dest, a);
    int left = static_cast<int>(a.left), top = static_cast<int>(a.top);
    int width = static_cast<int>(a.right - a.left), height = static_cast<int>(a.bottom - a.top);
    // The boxes are small and many: on the game's bitmaps, whose rows lie in memory, they are
    // copied row by row without the library's call per row.
    bool rows = rows_in_memory(background) && rows_in_memory(dest) && a.right <= background->w &&
                a.bottom <= background->h;
    if (!rows) {
        blit(background, dest, left, top, left, top, width, height);
        return;
    }
    for (int y = top; y < top + height; y++)
        std::memmove(reinterpret_cast<uint16_t *>(dest->line[y]) + left,
                     reinterpret_cast<uint16_t *>(background->line[y]) + left, width * 2);
}

} // namespace

void copy_area(BITMAP *background, BITMAP *dest, const area &a) {
    area v = visible(dest, a);
    if (!v.empty())
        copy_visible(background, dest, v);
}

void copy_box(BITMAP *background, BITMAP *dest, const box &b) {
    if (b.side > 0)
        copy_area(background, dest, area{b.left, b.top, b.left + b.side, b.top + b.side});
}

void eraser::copy(const box &b) {
    if (b.side <= 0)
        return;
    area a = visible(dest, b);
    if (a.empty() || largest.holds(a))
        return;
    copy_visible(background, dest, a);
    if (a.size() > largest.size())
        largest = a;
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

// A line the library is given as it stands: it sets no pixel outside the ends' rectangle.
area line_bounds(int x0, int y0, int x1, int y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1LL, std::max(y0, y1) + 1LL};
}

// The segment as the library is given it, cut down where it reaches beyond LINE_RANGE: false
// if nothing of it is left.
bool segment_in_range(const segment &s, int &x0, int &y0, int &x1, int &y1) {
    double ax = s.x0, ay = s.y0, bx = s.x1, by = s.y1;
    bool whole = in_range(s.x0) && in_range(s.y0) && in_range(s.x1) && in_range(s.y1);
    if (!whole && !clip(ax, ay, bx, by))
        return false;
    x0 = static_cast<int>(ax), y0 = static_cast<int>(ay);
    x1 = static_cast<int>(bx), y1 = static_cast<int>(by);
    return true;
}

// What restore_pixel copies from, while erase_segment runs.
BITMAP *segment_background = nullptr;

// The library's line sets each of its points that lies in dest's clipping rectangle.
void restore_pixel(BITMAP *dest, int x, int y, int) {
    if (x >= dest->cl && x < dest->cr && y >= dest->ct && y < dest->cb &&
        x < segment_background->w && y < segment_background->h)
        putpixel(dest, x, y, getpixel(segment_background, x, y));
}

} // namespace

void draw_segment(BITMAP *dest, const segment &s, int colour) {
    int x0, y0, x1, y1;
    if (!segment_in_range(s, x0, y0, x1, y1))
        return;
    changed.add(dest, line_bounds(x0, y0, x1, y1));
    line(dest, x0, y0, x1, y1, colour);
}

void erase_segment(BITMAP *background, BITMAP *dest, const segment &s) {
    int x0, y0, x1, y1;
    if (!segment_in_range(s, x0, y0, x1, y1))
        return;
    changed.add(dest, line_bounds(x0, y0, x1, y1));
    // The library's line walks its points with do_line, the same for every colour depth.
    segment_background = background;
    do_line(dest, x0, y0, x1, y1, 0, restore_pixel);
    segment_background = nullptr;
}
