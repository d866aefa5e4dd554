// The file, every number little-endian:
//
//   magic        8 bytes   0x89 "ZVR" CR LF 0x1A LF
//   format       u16       1
//   version      u8 n, then n bytes: the game's version ("1.0")
//   seed         u32
//   view         f64 scale, f64 planet_scale
//   bodies       u8 n (10), then n times f64 x, y, vx, vy
//   aimer        f64 x, y, vx, vy, angle, speed
//   fire delay   i32
//   sound        u8 0 or 1
//   before       u16 controls
//   runs         u32 n, then n times u16 controls and the frames (at least 1) as a LEB128
//                number
//   checkpoints  u32, one for every CHECK_EVERY frames of the runs
//   end          u8 how, i32 score, i32 hits, u64 digest
//   check sum    u32 CRC-32 of every byte before it
//
// The magic's first byte is not ASCII and its line ends catch a file passed through a text
// conversion; the check sum catches damage; every count is checked against what is left of the
// file before anything is made of that size.
#include "record/recording.h"

#include <cmath>
#include <cstring>

#include "input/controls.h"

namespace {

const char MAGIC[8] = {'\x89', 'Z', 'V', 'R', '\r', '\n', '\x1a', '\n'};
const uint16_t FORMAT = 1;
const size_t BODIES = 10; // the Sun and nine planets
const size_t LONGEST_VERSION = 32;
const int32_t LONGEST_FIRE_DELAY = 1000;
// No game's score or hits come near; a value beyond is no game's.
const int32_t FARTHEST_SCORE = 1000000;

uint32_t crc32(const unsigned char *p, size_t n) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; bit++)
            crc = crc >> 1 ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

class writer {
  public:
    std::string bytes;
    void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { little(v, 2); }
    void u32(uint32_t v) { little(v, 4); }
    void u64(uint64_t v) { little(v, 8); }
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }
    void motion_of(const motion &m) {
        for (double v : {m.x, m.y, m.vx, m.vy})
            f64(v);
    }
    void leb128(uint32_t v) {
        do {
            uint8_t low = v & 0x7f;
            v >>= 7;
            u8(static_cast<uint8_t>(low | (v ? 0x80 : 0)));
        } while (v);
    }

  private:
    void little(uint64_t v, int n) {
        for (int i = 0; i < n; i++)
            u8(static_cast<uint8_t>(v >> 8 * i));
    }
};

// Reads from the front of the bytes; once anything is missing, every later read gives 0 and
// `whole` stays false.
class reader {
  public:
    const unsigned char *p;
    size_t left;
    bool whole = true;

    reader(const unsigned char *p, size_t n) : p(p), left(n) {}
    uint8_t u8() { return static_cast<uint8_t>(little(1)); }
    uint16_t u16() { return static_cast<uint16_t>(little(2)); }
    uint32_t u32() { return static_cast<uint32_t>(little(4)); }
    uint64_t u64() { return little(8); }
    double f64() {
        uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    motion motion_of() {
        motion m;
        m.x = f64();
        m.y = f64();
        m.vx = f64();
        m.vy = f64();
        return m;
    }
    // A LEB128 number that fits in 32 bits, or 0.
    uint32_t leb128() {
        uint64_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            uint8_t b = u8();
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v >> 32 ? fail() : static_cast<uint32_t>(v);
        }
        return fail();
    }
    bool has(size_t n) const { return whole && left >= n; }

  private:
    uint32_t fail() {
        whole = false;
        return 0;
    }
    uint64_t little(int n) {
        if (!has(static_cast<size_t>(n))) {
            whole = false;
            left = 0;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; i++)
            v |= static_cast<uint64_t>(p[i]) << 8 * i;
        p += n;
        left -= static_cast<size_t>(n);
        return v;
    }
};

bool finite(const motion &m) {
    return std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.vx) && std::isfinite(m.vy);
}

bool printable(const std::string &text) {
    for (unsigned char c : text)
        if (c < ' ' || c > '~')
            return false;
    return true;
}

} // namespace

void recording::add(uint16_t controls) {
    frames++;
    if (!runs.empty() && runs.back().controls == controls && runs.back().frames < UINT32_MAX)
        runs.back().frames++;
    else
        runs.push_back({controls, 1});
}

uint32_t check_sum(const std::string &bytes) {
    return crc32(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

uint16_t recorded_controls() {
    return static_cast<uint16_t>(((1u << CONTROLS) - 1) & ~(1u << QUIT));
}

std::string encode(const recording &r) {
    writer w;
    w.bytes.assign(MAGIC, sizeof MAGIC);
    w.u16(FORMAT);
    w.u8(static_cast<uint8_t>(r.version.size()));
    w.bytes += r.version;
    w.u32(r.seed);
    w.f64(r.scale);
    w.f64(r.planet_scale);
    w.u8(static_cast<uint8_t>(r.bodies.size()));
    for (const motion &m : r.bodies)
        w.motion_of(m);
    w.motion_of(r.aimer);
    w.f64(r.aimer_angle);
    w.f64(r.aimer_speed);
    w.u32(static_cast<uint32_t>(r.fire_delay));
    w.u8(r.sound_on);
    w.u16(r.before);
    w.u32(static_cast<uint32_t>(r.runs.size()));
    for (const control_run &run : r.runs) {
        w.u16(run.controls);
        w.leb128(run.frames);
    }
    for (uint32_t c : r.checkpoints)
        w.u32(c);
    w.u8(r.end);
    w.u32(static_cast<uint32_t>(r.score));
    w.u32(static_cast<uint32_t>(r.hits));
    w.u64(r.digest);
    w.u32(check_sum(w.bytes));
    return w.bytes;
}

std::string decode(const std::string &bytes, const std::string &version, recording &r) {
    r = recording();
    if (bytes.size() > LONGEST_RECORDING)
        return "larger than any recording of a game (" + std::to_string(LONGEST_RECORDING >> 20) +
               " MiB)";
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    reader in(data, bytes.size());
    if (bytes.size() < sizeof MAGIC || std::memcmp(data, MAGIC, sizeof MAGIC) != 0)
        return "not a recording of a game of Zarvok";
    in.p += sizeof MAGIC;
    in.left -= sizeof MAGIC;
    uint16_t format = in.u16();
    if (!in.whole)
        return "cut short";
    if (format != FORMAT)
        return "a recording in format " + std::to_string(format) +
               ", which this version does not read";
    size_t length = in.u8();
    if (!in.has(length))
        return "cut short";
    r.version.assign(reinterpret_cast<const char *>(in.p), length);
    in.p += length;
    in.left -= length;
    if (length > LONGEST_VERSION || !printable(r.version))
        return "damaged: its version is no version's";
    if (r.version != version)
        return "recorded by zarvok " + r.version + ", not by this zarvok " + version +
               ": it would not play back the same";
    if (bytes.size() < 4 ||
        crc32(data, bytes.size() - 4) != reader(data + bytes.size() - 4, 4).u32())
        return "damaged or cut short: its check sum does not match";

    r.seed = in.u32();
    r.scale = in.f64();
    r.planet_scale = in.f64();
    if (!(std::isnormal(r.scale) && r.scale > 0 && std::isnormal(r.planet_scale) &&
          r.planet_scale > 0))
        return "damaged: its view is no view the game can have";
    size_t bodies = in.u8();
    if (bodies != BODIES)
        return "damaged: it holds " + std::to_string(bodies) + " bodies, not the game's " +
               std::to_string(BODIES);
    for (size_t i = 0; i < bodies; i++)
        r.bodies.push_back(in.motion_of());
    r.aimer = in.motion_of();
    r.aimer_angle = in.f64();
    r.aimer_speed = in.f64();
    bool moves = std::isfinite(r.aimer_angle) && std::isfinite(r.aimer_speed) && finite(r.aimer);
    for (const motion &m : r.bodies)
        moves = moves && finite(m);
    if (!moves)
        return "damaged: a body or the comet is at no place or moves at no speed";
    r.fire_delay = static_cast<int32_t>(in.u32());
    uint8_t sound = in.u8();
    r.before = in.u16();
    uint32_t runs = in.u32();
    if (r.fire_delay < 0 || r.fire_delay > LONGEST_FIRE_DELAY || sound > 1)
        return "damaged: its comet's shot or its sound is no game's";
    r.sound_on = sound;
    // Each run takes three bytes at least.
    if (!in.has(static_cast<size_t>(runs) * 3))
        return "cut short";
    uint64_t frames = 0;
    for (uint32_t i = 0; i < runs && in.whole; i++) {
        control_run run;
        run.controls = in.u16();
        run.frames = in.leb128();
        if (run.frames == 0 && in.whole)
            return "damaged: it has an empty run of frames";
        frames += run.frames;
        if (frames > LONGEST_GAME)
            return "longer than any game recorded";
        if ((run.controls | r.before) & ~recorded_controls())
            return "damaged: it holds controls that the game does not have";
        r.runs.push_back(run);
    }
    r.frames = frames;
    uint64_t checkpoints = frames / CHECK_EVERY;
    if (!in.has(static_cast<size_t>(checkpoints) * 4))
        return "cut short";
    for (uint64_t i = 0; i < checkpoints; i++)
        r.checkpoints.push_back(in.u32());
    uint8_t end = in.u8();
    r.score = static_cast<int32_t>(in.u32());
    r.hits = static_cast<int32_t>(in.u32());
    r.digest = in.u64();
    in.u32(); // the check sum, checked above
    if (!in.whole)
        return "cut short";
    if (in.left)
        return "damaged: it goes on after its end";
    if (end < FINISHED || end > DISPLAY_LOST)
        return "damaged: it ended in no way a game ends";
    r.end = static_cast<ending>(end);
    if (r.score < -FARTHEST_SCORE || r.score > FARTHEST_SCORE || r.hits < 0 ||
        r.hits > FARTHEST_SCORE)
        return "damaged: its score is no game's";
    return "";
}
