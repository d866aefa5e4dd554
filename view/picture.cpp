#include "view/picture.h"

#include <algorithm>
#include <allegro.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

BITMAP *still = nullptr;
void (*update_display)(const std::vector<area> &written) = nullptr;

namespace {

// Width and height of the seen part, in one word so that a reader never gets half of a change.
std::atomic<uint64_t> seen{uint64_t(WORLD_WIDTH) << 32 | WORLD_HEIGHT};

// What the screen shows: the picture last copied, on which bitmap, where.
BITMAP *shown_picture = nullptr;
BITMAP *shown_on = nullptr;
placement shown_at = {0, 0, 0, 0};

// The picture as the screen shows it, pixel for pixel: of a changed rectangle, only the pixels
// that differ from it are scaled again. A frame erases and draws again every body, most of
// which (the Sun above all) come back as they were.
BITMAP *last = nullptr;

// The rectangles of the screen written since they were last put on the display.
std::vector<area> unput;

// The mapping of the place shown at.
sampling across, down;

// Every 16-bit colour of the picture as a 32-bit pixel of the screen, eight bits to each of its
// three fields in the screen's order (for a 16-bit screen, red, green, blue from the top), and
// the pixel formats it was made for.
std::vector<uint32_t> colours(1 << 16);
std::array<int, 7> colours_made_for = {};

// The weight of each column of the mapping, twice: for the two 16-bit lanes of its pixel.
std::vector<uint16_t> lane_weights;

// Two rows of the picture scaled across, for the screen rows mixed from them; a row mixed on
// its way to a 16-bit screen; a row of the picture in the screen's pixels.
std::array<std::vector<uint32_t>, 2> spare;
std::vector<uint32_t> mixed, converted;

std::pair<int, int> seen_size() {
    uint64_t s = seen.load();
    return {static_cast<int>(s >> 32), static_cast<int>(s & 0xffffffff)};
}

std::array<int, 7> formats(BITMAP *dest) {
    return {bitmap_color_depth(dest), _rgb_r_shift_16, _rgb_g_shift_16, _rgb_b_shift_16,
            _rgb_r_shift_32,          _rgb_g_shift_32, _rgb_b_shift_32};
}

void make_colours(BITMAP *dest) {
    bool wide = bitmap_color_depth(dest) == 32;
    for (int c = 0; c < 1 << 16; c++) {
        int r = getr16(c), g = getg16(c), b = getb16(c);
        colours[static_cast<size_t>(c)] =
            static_cast<uint32_t>(wide ? makecol32(r, g, b) : r << 16 | g << 8 | b);
    }
    colours_made_for = formats(dest);
}

// a weighted `w` in 32nds, b the rest, each of the three 8-bit fields alike: the two outer
// fields are mixed in one multiplication, with room for the products between them.
uint32_t mix(uint32_t a, uint32_t b, unsigned w) {
    uint32_t outer = ((a & 0xFF00FF) * w + (b & 0xFF00FF) * (32 - w)) >> 5 & 0xFF00FF;
    uint32_t middle = ((a & 0xFF00) * w + (b & 0xFF00) * (32 - w)) >> 5 & 0xFF00;
    return outer | middle;
}

// Four pixels of a and four of b, in a vector register's eight 16-bit lanes, mixed into out:
// a weighted wa in 32nds (lane by lane), b the rest, each byte alike. The even and the odd bytes
// are mixed apart, each in the low half of its lane, with room for the products above them.
using lanes = uint16_t __attribute__((vector_size(16)));

void mix4(const uint32_t *a, const uint32_t *b, lanes wa, uint32_t *out) {
    lanes x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    lanes wb = 32 - wa;
    lanes even = ((x & 0xFF) * wa + (y & 0xFF) * wb) >> 5;
    lanes odd = ((x >> 8) * wa + (y >> 8) * wb) >> 5;
    lanes o = even | odd << 8;
    std::memcpy(out, &o, sizeof o);
}

// n pixels of two rows mixed, a weighted w in 32nds.
void mix_rows(const uint32_t *a, const uint32_t *b, unsigned w, uint32_t *out, int n) {
    const lanes wa = lanes{} + static_cast<uint16_t>(w);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        mix4(a + i, b + i, wa, out + i);
    for (; i < n; i++)
        out[i] = mix(a[i], b[i], w);
}

// n 32-bit pixels (red, green, blue from the top) as the 16-bit screen's.
void narrow(const uint32_t *from, uint16_t *to, int n) {
    for (int i = 0; i < n; i++)
        to[i] = static_cast<uint16_t>(makecol16(static_cast<int>(from[i] >> 16 & 255),
                                                static_cast<int>(from[i] >> 8 & 255),
                                                static_cast<int>(from[i] & 255)));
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
    for (auto *row : {&spare[0], &spare[1], &mixed})
        row->assign(static_cast<size_t>(p.width), 0);
    converted.assign(WORLD_WIDTH + 1, 0);
    lane_weights.clear();
    for (int x = 0; x < p.width; x++)
        lane_weights.insert(lane_weights.end(), 2, across.weight[static_cast<size_t>(x)]);
}

// One row of the picture scaled across, columns x0 to x1 of the place, whose columns mix two
// picture pixels or, if not `mixing`, none: four columns at a time, each pixel's two 16-bit
// lanes weighted alike.
void scale_row(BITMAP *picture, int row, int x0, int x1, bool mixing, uint32_t *out) {
    const uint16_t *src = reinterpret_cast<const uint16_t *>(picture->line[row]);
    const int *first = across.first.data();
    if (!mixing) {
        for (int x = x0; x < x1; x++)
            out[x - x0] = colours[src[first[x]]];
        return;
    }
    // The next picture pixel of a column that takes all of the first, weighted 0, may be the
    // one past the row's end: `converted` holds one more.
    uint32_t *c = converted.data();
    for (int i = first[x0], to = first[x1 - 1] + 1; i <= to && i < WORLD_WIDTH; i++)
        c[i] = colours[src[i]];
    const uint16_t *weights = lane_weights.data();
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        const int *f = first + x;
        const uint32_t a[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
        const uint32_t b[4] = {c[f[0] + 1], c[f[1] + 1], c[f[2] + 1], c[f[3] + 1]};
        lanes wa;
        std::memcpy(&wa, weights + 2 * x, sizeof wa);
        mix4(a, b, wa, out + (x - x0));
    }
    for (; x < x1; x++) {
        int f = first[x];
        out[x - x0] = mix(c[f], c[f + 1], across.weight[static_cast<size_t>(x)]);
    }
}

// The spare row that `used` is not.
uint32_t *spare_besides(const uint32_t *used) {
    return used == spare[0].data() ? spare[1].data() : spare[0].data();
}

// The screen pixels that the picture's rectangle r touches, scaled, written straight into the
// screen's rows, then put on the display. Each row of the picture is scaled across once: into
// the first screen row that shows it as it is, or a spare row for the rows mixed from two.
void copy_scaled(BITMAP *picture, const area &r, BITMAP *dest, const placement &p) {
    int x0 = static_cast<int>(r.left * p.width / WORLD_WIDTH);
    int x1 = static_cast<int>((r.right * p.width + WORLD_WIDTH - 1) / WORLD_WIDTH);
    int y0 = static_cast<int>(r.top * p.height / WORLD_HEIGHT);
    int y1 = static_cast<int>((r.bottom * p.height + WORLD_HEIGHT - 1) / WORLD_HEIGHT);
    // Only what the screen bitmap holds: a picture larger than the seen part is cut.
    x0 = std::max(x0, -p.left);
    y0 = std::max(y0, -p.top);
    x1 = std::min({x1, p.width, dest->w - p.left});
    y1 = std::min({y1, p.height, dest->h - p.top});
    if (x0 >= x1 || y0 >= y1)
        return;
    int n = x1 - x0;
    bool mixing = std::any_of(across.weight.begin() + x0, across.weight.begin() + x1,
                              [](unsigned char w) { return w < 32; });
    bool wide = bitmap_color_depth(dest) == 32;
    int upper_row = -1, lower_row = -1;
    const uint32_t *upper = nullptr, *lower = nullptr;
    for (int y = y0; y < y1; y++) {
        int row = down.first[static_cast<size_t>(y)];
        unsigned w = down.weight[static_cast<size_t>(y)];
        unsigned char *line = dest->line[p.top + y];
        uint32_t *out = wide ? reinterpret_cast<uint32_t *>(line) + p.left + x0 : nullptr;
        if (row == lower_row) {
            upper_row = row;
            upper = lower;
            lower_row = -1;
            lower = nullptr;
        }
        bool written = false;
        if (row != upper_row) {
            uint32_t *into = w == 32 && wide ? out : spare_besides(lower);
            scale_row(picture, row, x0, x1, mixing, into);
            upper_row = row;
            upper = into;
            written = into == out;
        }
        if (w < 32 && lower_row != row + 1) {
            uint32_t *into = spare_besides(upper);
            scale_row(picture, row + 1, x0, x1, mixing, into);
            lower_row = row + 1;
            lower = into;
        }
        if (wide) {
            if (w < 32)
                mix_rows(upper, lower, w, out, n);
            else if (!written)
                std::memcpy(out, upper, static_cast<size_t>(n) * sizeof *out);
        } else {
            const uint32_t *shown = upper;
            if (w < 32) {
                mix_rows(upper, lower, w, mixed.data(), n);
                shown = mixed.data();
            }
            narrow(shown, reinterpret_cast<uint16_t *>(line) + p.left + x0, n);
        }
    }
    if (update_display && !is_memory_bitmap(dest))
        unput.push_back({p.left + x0, p.top + y0, p.left + x1, p.top + y1});
}

// Of the picture's rectangle r, the pixels that differ from what the screen shows, scaled in
// bands of rows that changed, each as wide as its changes; `last` takes them. A row joins the
// band above it unless that would scale more than a band of its own, which also scales a row
// above and below it.
void copy_changes(BITMAP *picture, const area &r, BITMAP *dest, const placement &p) {
    area band = {0, -1, 0, -1};
    auto copy_band = [&] {
        if (band.top >= 0)
            copy_scaled(picture, band, dest, p);
        band.top = -1;
    };
    for (long long y = r.top; y < r.bottom; y++) {
        const uint16_t *now = reinterpret_cast<const uint16_t *>(picture->line[y]);
        uint16_t *before = reinterpret_cast<uint16_t *>(last->line[y]);
        long long from = r.left, to = r.right;
        if (std::memcmp(now + from, before + from, static_cast<size_t>(to - from) * 2) == 0) {
            copy_band();
            continue;
        }
        while (now[from] == before[from])
            from++;
        while (now[to - 1] == before[to - 1])
            to--;
        std::memcpy(before + from, now + from, static_cast<size_t>(to - from) * 2);
        area joined = {std::min(band.left, from), band.top, std::max(band.right, to), y + 1};
        if (band.top >= 0 && joined.size() > band.size() + 3 * (to - from))
            copy_band();
        band = band.top < 0 ? area{from, y, to, y + 1} : joined;
    }
    copy_band();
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

void show_parts(BITMAP *picture, const std::vector<area> &parts, BITMAP *dest, bool put) {
    auto [w, h] = seen_size();
    placement p = fit(w, h);
    if (!last)
        last = create_bitmap_ex(16, WORLD_WIDTH, WORLD_HEIGHT);
    acquire_bitmap(dest);
    bool anew = !(p == shown_at) || dest != shown_on;
    if (anew) {
        if (!(p == shown_at))
            prepare(p);
        clear_around(dest, p, w, h);
    }
    if (formats(dest) != colours_made_for)
        make_colours(dest);
    // The screen shows another picture, or none yet: all of this one is copied.
    bool whole = anew || picture != shown_picture || !last;
    shown_picture = picture;
    shown_on = dest;
    shown_at = p;
    if (whole) {
        copy_scaled(picture, {0, 0, WORLD_WIDTH, WORLD_HEIGHT}, dest, p);
        if (last)
            blit(picture, last, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    } else {
        for (const area &r : parts)
            copy_changes(picture, r, dest, p);
    }
    release_bitmap(dest);
    if (put)
        put_written();
}

void put_written() {
    if (!unput.empty())
        update_display(unput);
    unput.clear();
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

void forget_shown() {
    shown_at = {0, 0, 0, 0};
    shown_on = nullptr;
}

void show_again(bool if_refit) {
    if (!shown_picture || !screen)
        return;
    auto [w, h] = seen_size();
    if (if_refit && fit(w, h) == shown_at)
        return;
    // The screen may have been made anew, the one shown on gone: all of it is cleared again.
    forget_shown();
    show_parts(shown_picture, {}, screen);
}
