#include "view/picture.h"

#include <algorithm>
#include <allegro.h>
#include <atomic>
#include <cstdint>
#include <utility>

BITMAP *still = nullptr;

namespace {

// Width and height of the seen part, in one word so that a reader never gets half of a change.
std::atomic<uint64_t> seen{uint64_t(WORLD_WIDTH) << 32 | WORLD_HEIGHT};

// What the screen shows: the picture last copied, on which bitmap, where.
BITMAP *shown_picture = nullptr;
BITMAP *shown_on = nullptr;
placement shown_at = {0, 0, 0, 0};

// The mapping of the place shown at, and a bitmap to scale the changed rectangles into before
// they go to the screen in one copy each.
sampling across, down;
BITMAP *scaled = nullptr;
std::vector<uint32_t> upper, lower;

// A 16-bit pixel's three fields spread apart in one word with room above each, so that all
// three are mixed by one multiplication. The fields are 5, 6 and 5 bits wide in either order of
// red and blue.
const uint32_t FIELDS = 0x07E0F81F;

uint32_t spread(uint16_t p) {
    return (p | uint32_t(p) << 16) & FIELDS;
}

uint16_t pack(uint32_t s) {
    return static_cast<uint16_t>(s | s >> 16);
}

// a weighted `w` in 32nds, b the rest.
uint32_t mix(uint32_t a, uint32_t b, unsigned w) {
    return ((a * w + b * (32 - w)) >> 5) & FIELDS;
}

bool five_six_five() {
    return _rgb_g_shift_16 == 5 && (_rgb_r_shift_16 == 0 || _rgb_r_shift_16 == 11) &&
           (_rgb_b_shift_16 == 0 || _rgb_b_shift_16 == 11);
}

std::pair<int, int> seen_size() {
    uint64_t s = seen.load();
    return {static_cast<int>(s >> 32), static_cast<int>(s & 0xffffffff)};
}

// Black where the seen part does not show the picture.
void clear_around(BITMAP *dest, const placement &p, int w, int h) {
    int right = p.left + p.width, bottom = p.top + p.height;
    if (p.top > 0)
        rectfill(dest, 0, 0, w - 1, p.top - 1, 0);
    if (bottom < h)
        rectfill(dest, 0, bottom, w - 1, h - 1, 0);
    if (p.left > 0)
        rectfill(dest, 0, p.top, p.left - 1, bottom - 1, 0);
    if (right < w)
        rectfill(dest, right, p.top, w - 1, bottom - 1, 0);
}

void prepare(const placement &p) {
    across = sample_axis(WORLD_WIDTH, p.width);
    down = sample_axis(WORLD_HEIGHT, p.height);
    if (!five_six_five())
        // Fields of other widths would run into one another: each screen pixel takes the
        // picture pixel under its start.
        for (sampling *s : {&across, &down})
            std::fill(s->weight.begin(), s->weight.end(), 32);
    if (scaled)
        destroy_bitmap(scaled);
    scaled = p.width == WORLD_WIDTH && p.height == WORLD_HEIGHT
                 ? nullptr
                 : create_bitmap_ex(16, p.width, p.height);
    upper.assign(static_cast<size_t>(p.width), 0);
    lower.assign(static_cast<size_t>(p.width), 0);
}

// One row of the picture scaled across, columns x0 to x1 of the screen's place.
void scale_row(BITMAP *picture, int row, int x0, int x1, uint32_t *out) {
    const uint16_t *src = reinterpret_cast<const uint16_t *>(picture->line[row]);
    for (int x = x0; x < x1; x++) {
        int f = across.first[static_cast<size_t>(x)];
        unsigned w = across.weight[static_cast<size_t>(x)];
        uint32_t a = spread(src[f]);
        *out++ = w == 32 ? a : mix(a, spread(src[f + 1]), w);
    }
}

// The screen pixels that the picture's rectangle r touches, scaled, then copied in one piece.
void copy_scaled(BITMAP *picture, const area &r, BITMAP *dest, const placement &p) {
    int x0 = static_cast<int>(r.left * p.width / WORLD_WIDTH);
    int x1 = static_cast<int>((r.right * p.width + WORLD_WIDTH - 1) / WORLD_WIDTH);
    int y0 = static_cast<int>(r.top * p.height / WORLD_HEIGHT);
    int y1 = static_cast<int>((r.bottom * p.height + WORLD_HEIGHT - 1) / WORLD_HEIGHT);
    x1 = std::min(x1, p.width);
    y1 = std::min(y1, p.height);
    if (x0 >= x1 || y0 >= y1 || !scaled)
        return;
    int upper_row = -1, lower_row = -1;
    for (int y = y0; y < y1; y++) {
        int row = down.first[static_cast<size_t>(y)];
        unsigned w = down.weight[static_cast<size_t>(y)];
        if (row == lower_row) {
            std::swap(upper, lower);
            upper_row = row;
            lower_row = -1;
        }
        if (row != upper_row) {
            scale_row(picture, row, x0, x1, upper.data());
            upper_row = row;
        }
        if (w < 32 && lower_row != row + 1) {
            scale_row(picture, row + 1, x0, x1, lower.data());
            lower_row = row + 1;
        }
        uint16_t *out = reinterpret_cast<uint16_t *>(scaled->line[y - y0]);
        for (int i = 0; i < x1 - x0; i++)
            out[i] = pack(
                w == 32 ? upper[static_cast<size_t>(i)]
                        : mix(upper[static_cast<size_t>(i)], lower[static_cast<size_t>(i)], w));
    }
    blit(scaled, dest, 0, 0, p.left + x0, p.top + y0, x1 - x0, y1 - y0);
}

} // namespace

placement fit(int w, int h) {
    int width = WORLD_WIDTH, height = WORLD_HEIGHT;
    // The wider of the two is cut to the picture's aspect.
    if (static_cast<long long>(w) * WORLD_HEIGHT >= static_cast<long long>(h) * WORLD_WIDTH) {
        if (h > WORLD_HEIGHT) {
            height = h;
            width = static_cast<int>(static_cast<long long>(h) * WORLD_WIDTH / WORLD_HEIGHT);
        }
    } else if (w > WORLD_WIDTH) {
        width = w;
        height = static_cast<int>(static_cast<long long>(w) * WORLD_HEIGHT / WORLD_WIDTH);
    }
    return {(w - width) / 2, (h - height) / 2, width, height};
}

sampling sample_axis(int picture, int shown) {
    sampling s;
    s.first.resize(static_cast<size_t>(shown));
    s.weight.resize(static_cast<size_t>(shown));
    for (int d = 0; d < shown; d++) {
        long long first = static_cast<long long>(d) * picture / shown;
        // The part of screen pixel d before the end of picture pixel `first`, in 32nds of a
        // screen pixel: (first + 1) * shown / picture - d, rounded.
        long long before = ((first + 1) * shown - static_cast<long long>(d) * picture) * 32;
        long long w = (before + picture / 2) / picture;
        s.first[static_cast<size_t>(d)] = static_cast<int>(first);
        s.weight[static_cast<size_t>(d)] =
            static_cast<unsigned char>(first == picture - 1 ? 32 : std::min(w, 32LL));
    }
    return s;
}

void set_seen_size(int w, int h) {
    seen = uint64_t(static_cast<uint32_t>(w)) << 32 | static_cast<uint32_t>(h);
}

void show_parts(BITMAP *picture, const std::vector<area> &parts, BITMAP *dest) {
    auto [w, h] = seen_size();
    placement p = fit(w, h);
    const std::vector<area> whole = {{0, 0, WORLD_WIDTH, WORLD_HEIGHT}};
    const std::vector<area> *copied = &parts;
    acquire_bitmap(dest);
    if (!(p == shown_at) || dest != shown_on) {
        if (!(p == shown_at))
            prepare(p);
        clear_around(dest, p, w, h);
        copied = &whole;
    }
    shown_picture = picture;
    shown_on = dest;
    shown_at = p;
    for (const area &r : *copied) {
        if (!scaled)
            blit(picture, dest, static_cast<int>(r.left), static_cast<int>(r.top),
                 p.left + static_cast<int>(r.left), p.top + static_cast<int>(r.top),
                 static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
        else
            copy_scaled(picture, r, dest, p);
    }
    release_bitmap(dest);
}

void make_still() {
    if (!still)
        still = create_bitmap_ex(16, WORLD_WIDTH, WORLD_HEIGHT);
    if (still)
        clear_bitmap(still);
}

void show_still() {
    if (still)
        show_parts(still, {{0, 0, WORLD_WIDTH, WORLD_HEIGHT}}, screen);
}

void show_again(bool if_refit) {
    if (!shown_picture || !screen)
        return;
    auto [w, h] = seen_size();
    if (if_refit && fit(w, h) == shown_at)
        return;
    // The screen may have been made anew, the one shown on gone: all of it is cleared again.
    shown_at = {0, 0, 0, 0};
    show_parts(shown_picture, {}, screen);
}
