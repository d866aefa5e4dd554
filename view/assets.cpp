#include "view/assets.h"

#include <allegro.h>
#include <cstdint>

#include "view/view.h"

DATAFILE *datafile = nullptr;

BITMAP *asset_bitmap(asset index) {
    return static_cast<BITMAP *>(datafile[index].dat);
}

namespace {

// Reads the big-endian numbers of the datafile format, never past the end it is given.
struct reader {
    const std::vector<unsigned char> &bytes;
    size_t pos, end;
    bool ok = true;

    uint32_t get(size_t n) {
        uint32_t v = 0;
        if (end - pos < n) {
            ok = false;
            return 0;
        }
        while (n--)
            v = v << 8 | bytes[pos++];
        return v;
    }
    void skip(uint32_t n) {
        if (end - pos < n)
            ok = false;
        else
            pos += n;
    }
};

constexpr uint32_t id(const char (&s)[5]) {
    return uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | uint32_t(s[3]);
}

const std::string DAMAGED = "the attached datafile is damaged";

} // namespace

std::string check_attached(const std::vector<unsigned char> &program) {
    size_t n = program.size();
    // The attached data ends with a mark and the length of everything attached.
    reader trailer{program, n < 8 ? 0 : n - 8, n};
    if (trailer.get(4) != id("slh+"))
        return "no datafile is attached";
    uint32_t total = trailer.get(4);
    if (total < 24 || total > n)
        return DAMAGED;

    reader r{program, n - total, n - 8};
    uint32_t stored = r.get(4), unpacked = r.get(4);
    if (stored != unpacked || stored != total - 16)
        return "the attached datafile is compressed or damaged";
    if (r.get(4) != id("ALL."))
        return DAMAGED;
    uint32_t count = r.get(4);
    if (count != asset_count)
        return "the attached datafile holds " + std::to_string(count) + " objects, not " +
               std::to_string(asset_count);

    for (int i = 0; i < asset_count && r.ok; i++) {
        uint32_t type;
        while ((type = r.get(4)) == id("prop") && r.ok) {
            r.get(4);
            r.skip(r.get(4));
        }
        uint32_t size = r.get(4), unpacked_size = r.get(4);
        if (!r.ok || size != unpacked_size)
            return DAMAGED;
        if (i == grabber_info) {
            // The library reads an object as its type says: the settings' own type is kept as
            // plain bytes, while the same bytes read as an image or a nested datafile make it
            // free memory twice.
            if (type != id("info"))
                return "object " + std::to_string(i) +
                       " of the attached datafile is not the grabber's settings";
            r.skip(size);
            continue;
        }
        uint32_t w = i == data_background ? WORLD_WIDTH : SPRITE_SIZE;
        uint32_t h = i == data_background ? WORLD_HEIGHT : SPRITE_SIZE;
        if (type != id("BMP ") || size != 6 + w * h * 2 || r.get(2) != 16 || r.get(2) != w ||
            r.get(2) != h)
            return "object " + std::to_string(i) + " of the attached datafile is not a " +
                   std::to_string(w) + "x" + std::to_string(h) + " 16-bit bitmap";
        r.skip(w * h * 2);
    }
    if (!r.ok || r.pos != r.end)
        return DAMAGED;
    return "";
}
