// Draws Zarvok's artwork: the starfield and the sprites of the Sun, the nine
// planets and the comet, saved as Targa files for the datafile build; and the
// program's icon, saved as a PNG file of any size for the desktop, or at the
// sizes of a window's icon as C++ source for the game to put on its window.
//
//     mkart OUTDIR
//     mkart --icon SIZE FILE.png
//     mkart --window-icon FILE.cpp
//
// Everything is computed, nothing is loaded, and every run writes the same
// files. Sprites are 100x100 on the magenta mask colour; the game stretches
// them with a masked blit, so a pixel is either wholly picture or wholly mask.
// The icon is drawn afresh at each size, with soft edges.

#include <allegro.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int sprite_size = 100;

// ---------------------------------------------------------------- maths

struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb operator+(const Rgb &a, const Rgb &b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(const Rgb &a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec operator+(const Vec &a, const Vec &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(const Vec &a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
Vec operator*(const Vec &a, const Vec &b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
double dot(const Vec &a, const Vec &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec normalize(const Vec &v) {
    return v * (1 / std::sqrt(dot(v, v)));
}

Vec rot_x(const Vec &v, double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}

Vec rot_y(const Vec &v, double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

Vec rot_z(const Vec &v, double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
double mix(double a, double b, double t) {
    return a + (b - a) * t;
}
Rgb mix(const Rgb &a, const Rgb &b, double t) {
    return a * (1 - t) + b * t;
}

// Smooth 0..1 ramp from e0 to e1; e0 > e1 gives a falling ramp.
double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Angle in radians between two unit vectors.
double angle_between(const Vec &a, const Vec &b) {
    const double d = dot(a, b);
    return std::acos(d < -1 ? -1 : (d > 1 ? 1 : d));
}

// ---------------------------------------------------------------- randomness

// Small xorshift generator: the same seed gives the same artwork everywhere.
class Random {
  public:
    explicit Random(uint32_t seed) : state(seed) {}

    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    double uniform(double lo, double hi) { return lo + (hi - lo) * (next() / 4294967296.0); }
    int below(int n) { return int(next() % uint32_t(n)); }

    Vec direction() {
        const double z = uniform(-1, 1), a = uniform(0, 2 * pi), s = std::sqrt(1 - z * z);
        return {s * std::cos(a), s * std::sin(a), z};
    }

  private:
    uint32_t state;
};

// Value in [0, 1) fixed to one lattice point.
double lattice(int x, int y, int z, uint32_t seed) {
    uint32_t h = seed ^ (uint32_t(x) * 0x8da6b343u) ^ (uint32_t(y) * 0xd8163841u) ^
                 (uint32_t(z) * 0xcb1ab31fu);
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h / 4294967296.0;
}

// Smoothly interpolated value noise in [0, 1].
double noise(const Vec &p, uint32_t seed) {
    const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
    const int x = int(fx), y = int(fy), z = int(fz);
    const double u = smoothstep(0, 1, p.x - fx), v = smoothstep(0, 1, p.y - fy),
                 w = smoothstep(0, 1, p.z - fz);
    auto edge = [&](int dy, int dz) {
        return mix(lattice(x, y + dy, z + dz, seed), lattice(x + 1, y + dy, z + dz, seed), u);
    };
    return mix(mix(edge(0, 0), edge(1, 0), v), mix(edge(0, 1), edge(1, 1), v), w);
}

// Fractal noise: octaves of value noise, each twice as fine and half as strong.
double fbm(const Vec &p, int octaves, uint32_t seed) {
    double sum = 0, amplitude = 1, total = 0;
    Vec q = p;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(q, seed + uint32_t(i) * 101u);
        total += amplitude;
        amplitude *= 0.5;
        q = q * 2.03;
    }
    return sum / total;
}

// ---------------------------------------------------------------- pixels

// What one sample point of a sprite shows: a colour and how much it covers.
struct Sample {
    Rgb colour;
    double cover = 0;
};

// Front sample laid over the back one.
Sample over(const Sample &front, const Sample &back) {
    const double cover = front.cover + back.cover * (1 - front.cover);
    if (cover <= 0)
        return {};
    const Rgb sum = front.colour * front.cover + back.colour * (back.cover * (1 - front.cover));
    return {sum * (1 / cover), cover};
}

// A picture as a function of the position from the sprite's centre, in pixels (y down).
using Scene = std::function<Sample(double x, double y)>;

int to_byte(double v) {
    return int(std::lround(clamp01(v) * 255));
}

// Picture colours never come near the mask, even once reduced to 16 bits.
int picture_colour(const Rgb &c) {
    const int r = to_byte(c.r), b = to_byte(c.b);
    int g = to_byte(c.g);
    if (r >= 240 && b >= 240 && g < 16)
        g = 16;
    return makecol(r, g, b);
}

// Fills the bitmap from the scene, 4x4 samples a pixel. A pixel at least half
// covered is picture, its colour laid over black; any other is mask.
void render(BITMAP *bmp, const Scene &scene) {
    constexpr int grid = 4;
    const int mask = makecol(255, 0, 255);
    const double cx = bmp->w / 2.0, cy = bmp->h / 2.0;
    for (int y = 0; y < bmp->h; ++y) {
        for (int x = 0; x < bmp->w; ++x) {
            Rgb sum;
            double cover = 0;
            for (int sy = 0; sy < grid; ++sy) {
                for (int sx = 0; sx < grid; ++sx) {
                    const Sample s = scene(x + (sx + 0.5) / grid - cx, y + (sy + 0.5) / grid - cy);
                    sum = sum + s.colour * s.cover;
                    cover += s.cover;
                }
            }
            const double n = grid * grid;
            putpixel(bmp, x, y, cover / n >= 0.5 ? picture_colour(sum * (1 / n)) : mask);
        }
    }
}

// ---------------------------------------------------------------- spheres

// Sunlight comes from the upper left and somewhat from the viewer's side.
const Vec light = normalize({-0.6, -0.5, 0.62});

struct Material {
    Rgb colour;
    double gloss = 0; // strength of the sun's mirror glint
};

// Ground colour at a point on the unit sphere, in the body's own frame
// (y is the spin axis, y = -1 the north pole).
using Surface = std::function<Material(const Vec &p)>;

struct Globe {
    double radius = 47;
    double tilt = 0;    // pole's lean in the picture plane
    double incline = 0; // pole tipped towards (negative) or away from the viewer
    double spin = 0;    // which longitude faces the viewer
    Surface surface;
    Rgb haze;            // atmosphere glowing along the sunlit limb
    double night = 0.06; // how much of its colour the unlit side keeps
};

// Point on the globe as seen by the viewer, turned into the globe's frame.
Vec to_body(const Globe &g, const Vec &v) {
    return rot_y(rot_x(rot_z(v, -g.tilt), -g.incline), g.spin);
}

Vec north_pole(const Globe &g) {
    return rot_z(rot_x({0, -1, 0}, g.incline), g.tilt);
}

// Lit colour of the globe at unit normal n (view frame): soft terminator,
// darker limb, a glint and an atmospheric rim.
Rgb shade(const Globe &g, const Vec &n) {
    const Material m = g.surface(to_body(g, n));
    const double d = dot(n, light);
    const double wrap = 0.12;
    const double diffuse = std::pow(clamp01((d + wrap) / (1 + wrap)), 1.2);
    const double limb = 0.7 + 0.3 * n.z;
    const Vec half = normalize(light + Vec{0, 0, 1});
    const double glint = m.gloss * std::pow(clamp01(dot(n, half)), 30);
    const double rim = std::pow(1 - n.z, 2.5) * clamp01(d + 0.35);
    return m.colour * ((g.night + (1 - g.night) * diffuse) * limb) + Rgb{1, 0.97, 0.9} * glint +
           g.haze * rim;
}

// Unit normal of a sphere of the given radius under the point, if it is hit.
bool sphere_normal(double radius, double x, double y, Vec &n) {
    const double nx = x / radius, ny = y / radius, rr = nx * nx + ny * ny;
    if (rr >= 1)
        return false;
    n = {nx, ny, std::sqrt(1 - rr)};
    return true;
}

Scene globe_scene(const Globe &g) {
    return [g](double x, double y) {
        Vec n;
        return sphere_normal(g.radius, x, y, n) ? Sample{shade(g, n), 1} : Sample{};
    };
}

// Colour by position t between stops sorted by position, linearly blended.
struct Stop {
    double at;
    Rgb colour;
};

Rgb bands(const std::vector<Stop> &stops, double t) {
    if (t <= stops.front().at)
        return stops.front().colour;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const Stop &a = stops[i - 1], &b = stops[i];
            return mix(a.colour, b.colour, (t - a.at) / (b.at - a.at));
        }
    }
    return stops.back().colour;
}

// Latitude of p disturbed by flowing, longitude-stretched eddies, for banded giants.
double stirred_latitude(const Vec &p, double strength, uint32_t seed) {
    const Vec warp{noise(p * 3.0, seed), noise(p * 3.0, seed + 7), 0};
    const double eddy = fbm(p * Vec{2.5, 14, 2.5} + warp * 1.5, 5, seed + 13);
    return p.y + strength * (eddy - 0.5);
}

// Oval storm centred at latitude/longitude (radians), of the given half-sizes.
// Returns 0 outside, rising to 1 at the centre.
double storm(const Vec &p, double lat, double lon, double half_lon, double half_lat) {
    const double dlat = (std::asin(p.y) - lat) / half_lat;
    const double dlon = (std::atan2(p.x, p.z) - lon) / half_lon;
    return clamp01(1 - std::sqrt(dlat * dlat + dlon * dlon));
}

struct Crater {
    Vec centre;
    double size; // angular radius
};

std::vector<Crater> scatter_craters(uint32_t seed, int count, double smallest, double largest) {
    Random rng(seed);
    std::vector<Crater> craters;
    for (int i = 0; i < count; ++i) {
        const Vec centre = rng.direction();
        // Small craters are far more common than large ones.
        const double u = rng.uniform(0, 1);
        craters.push_back({centre, smallest + (largest - smallest) * u * u * u});
    }
    return craters;
}

// Brightness factor of cratered ground: darker floors, bright raised rims.
double crater_relief(const Vec &p, const std::vector<Crater> &craters) {
    double relief = 1;
    for (const Crater &c : craters) {
        const double d = angle_between(p, c.centre) / c.size;
        if (d < 0.85)
            relief *= 0.8;
        else if (d < 1)
            relief *= mix(0.8, 1.25, smoothstep(0.85, 1, d));
        else if (d < 1.4)
            relief *= mix(1.25, 1, smoothstep(1, 1.4, d));
    }
    return relief;
}

// ---------------------------------------------------------------- the bodies

Scene sun() {
    const double disc = 36, corona = 49.5;
    struct Spot {
        double x, y, size;
    };
    const std::vector<Spot> spots = {{-11, 9, 2.4}, {8, -15, 1.7}, {-3, 12, 1.2}};
    return [=](double x, double y) -> Sample {
        const double r = std::sqrt(x * x + y * y);
        if (r < disc) {
            const double mu = std::sqrt(1 - (r / disc) * (r / disc));
            Rgb c = mix(Rgb{0.95, 0.42, 0.04}, Rgb{1, 0.76, 0.22}, smoothstep(0, 0.5, mu));
            c = mix(c, Rgb{1, 0.96, 0.74}, 0.85 * smoothstep(0.5, 1, mu));
            const double grain = fbm(Vec{x, y, mu * 8} * 0.45, 4, 11);
            c = c * (0.9 + 0.2 * grain);
            for (const Spot &s : spots) {
                const double d = std::hypot(x - s.x, y - s.y) / s.size;
                c = mix(c, c * 0.55, smoothstep(1.4, 1.0, d));
                c = mix(c, Rgb{0.32, 0.1, 0.02}, smoothstep(0.7, 0.4, d));
            }
            return {c, 1};
        }
        if (r < corona) {
            const double t = (r - disc) / (corona - disc);
            const double a = std::atan2(y, x);
            const double streamers = fbm({std::cos(a) * 4, std::sin(a) * 4, t * 1.5}, 4, 29);
            const double glow =
                std::pow(1 - t, 2.2) * (0.5 + 1.1 * smoothstep(0.3, 0.7, streamers));
            return {mix(Rgb{0.22, 0.05, 0.0}, Rgb{1, 0.48, 0.06}, clamp01(glow)), 1};
        }
        return {};
    };
}

Scene mercury() {
    Globe g;
    g.spin = 0.7;
    const std::vector<Crater> craters = scatter_craters(101, 90, 0.04, 0.3);
    g.surface = [craters](const Vec &p) {
        const double tone = fbm(p * 3.0, 5, 103);
        Rgb c = mix(Rgb{0.36, 0.34, 0.32}, Rgb{0.66, 0.63, 0.6}, tone);
        return Material{c * crater_relief(p, craters)};
    };
    return globe_scene(g);
}

Scene venus() {
    Globe g;
    g.tilt = 0.1;
    g.haze = {0.5, 0.42, 0.25};
    g.surface = [](const Vec &p) {
        const Vec warp{fbm(p * 2.0, 3, 201), fbm(p * 2.0, 3, 211), fbm(p * 2.0, 3, 221)};
        const double cloud = fbm(p * Vec{2, 5, 2} + warp * 2.2, 5, 231);
        const Rgb c =
            mix(Rgb{0.78, 0.62, 0.38}, Rgb{0.98, 0.92, 0.74}, smoothstep(0.3, 0.7, cloud));
        return Material{c};
    };
    return globe_scene(g);
}

Scene earth() {
    Globe g;
    g.tilt = -0.4;
    g.spin = 2.1;
    g.haze = {0.25, 0.45, 0.9};
    g.surface = [](const Vec &p) {
        const double height = fbm(p * 1.7, 6, 301);
        const double land = smoothstep(0.53, 0.55, height);
        const double coast = smoothstep(0.44, 0.53, height);
        const Rgb ocean = mix(Rgb{0.02, 0.08, 0.3}, Rgb{0.06, 0.28, 0.55}, coast);
        const double dry =
            smoothstep(0.5, 0.62, fbm(p * 3.0, 4, 311)) * smoothstep(0.75, 0.25, std::fabs(p.y));
        Rgb ground = mix(Rgb{0.14, 0.36, 0.1}, Rgb{0.66, 0.55, 0.34}, dry);
        ground = ground * (1.05 - 0.6 * smoothstep(0.6, 0.75, height));
        const double ice = smoothstep(0.8, 0.86, std::fabs(p.y) + 0.1 * fbm(p * 4.0, 3, 321));
        Rgb c = mix(ocean, ground, land);
        c = mix(c, Rgb{0.92, 0.95, 1}, ice);
        const double cloud = smoothstep(0.52, 0.68, fbm(p * Vec{2.5, 5, 2.5}, 6, 331));
        c = mix(c, Rgb{0.97, 0.97, 1}, cloud * 0.9);
        return Material{c, 0.5 * (1 - land) * (1 - ice) * (1 - cloud)};
    };
    return globe_scene(g);
}

Scene mars() {
    Globe g;
    g.tilt = 0.3;
    g.spin = 0.4;
    g.haze = {0.35, 0.2, 0.12};
    const std::vector<Crater> craters = scatter_craters(401, 25, 0.04, 0.18);
    g.surface = [craters](const Vec &p) {
        const double albedo = fbm(p * 2.2, 6, 403);
        Rgb c = mix(Rgb{0.42, 0.18, 0.09}, Rgb{0.78, 0.38, 0.18}, smoothstep(0.4, 0.56, albedo));
        c = mix(c, Rgb{0.88, 0.56, 0.34}, smoothstep(0.58, 0.7, albedo));
        c = c * mix(1, crater_relief(p, craters), 0.5);
        const double edge = 0.08 * fbm(p * 6.0, 3, 409);
        c = mix(c, Rgb{0.95, 0.93, 0.9}, smoothstep(0.86, 0.88, -p.y + edge));
        c = mix(c, Rgb{0.9, 0.88, 0.85}, smoothstep(0.93, 0.95, p.y + edge));
        return Material{c};
    };
    return globe_scene(g);
}

Scene jupiter() {
    Globe g;
    g.tilt = 0.05;
    const std::vector<Stop> belts = {
        {-1.0, {0.5, 0.45, 0.4}},   {-0.75, {0.64, 0.57, 0.48}}, {-0.62, {0.86, 0.79, 0.66}},
        {-0.52, {0.7, 0.55, 0.41}}, {-0.43, {0.9, 0.84, 0.71}},  {-0.33, {0.64, 0.43, 0.28}},
        {-0.14, {0.6, 0.4, 0.27}},  {-0.06, {0.95, 0.9, 0.8}},   {0.08, {0.93, 0.86, 0.72}},
        {0.15, {0.68, 0.48, 0.32}}, {0.28, {0.66, 0.46, 0.3}},   {0.36, {0.93, 0.87, 0.75}},
        {0.5, {0.74, 0.6, 0.46}},   {0.6, {0.88, 0.8, 0.67}},    {0.76, {0.62, 0.55, 0.47}},
        {1.0, {0.5, 0.45, 0.4}},
    };
    g.surface = [belts](const Vec &p) {
        Rgb c = bands(belts, stirred_latitude(p, 0.08, 501));
        c = c * (0.92 + 0.16 * fbm(p * Vec{4, 20, 4}, 3, 511));
        const double spot = storm(p, 0.37, 0.35, 0.3, 0.13);
        c = mix(c, Rgb{0.95, 0.88, 0.78}, smoothstep(0, 0.25, spot));
        c = mix(c, Rgb{0.76, 0.34, 0.2}, smoothstep(0.2, 0.55, spot));
        return Material{c};
    };
    return globe_scene(g);
}

// Colour and opacity of Saturn's rings at distance r, in globe radii.
Sample ring_at(double r) {
    if (r < 1.24 || r > 2.27)
        return {};
    const double fine = 0.82 + 0.36 * fbm({r * 30, 0, 0}, 3, 601);
    if (r < 1.53)
        return {Rgb{0.55, 0.5, 0.42} * fine, 0.55};
    if (r < 1.95)
        return {Rgb{0.95, 0.87, 0.68} * fine, 0.95};
    if (r < 2.03)
        return {Rgb{0.3, 0.27, 0.22}, 0.15};
    return {Rgb{0.8, 0.73, 0.58} * fine, 0.85};
}

// Whether the globe (unit radius) stands between the sun and point p.
bool in_globe_shadow(const Vec &p) {
    const double t = -dot(p, light);
    return t > 0 && dot(p, p) - t * t < 1;
}

// How much light the rings let through to point p on the globe.
double ring_shadow(const Vec &p, const Vec &pole) {
    const double facing = dot(light, pole);
    if (std::fabs(facing) < 1e-6)
        return 1;
    const double t = -dot(p, pole) / facing;
    if (t <= 0)
        return 1;
    const Vec hit = p + light * t;
    return 1 - 0.8 * ring_at(std::sqrt(dot(hit, hit))).cover;
}

Scene saturn() {
    Globe g;
    g.tilt = -0.4;
    g.incline = -0.45;
    // Largest globe whose outer ring edge still fits the sprite.
    const double c = std::cos(g.tilt), s = std::sin(g.tilt), f = std::sin(g.incline);
    g.radius = 48.5 / (2.27 * std::sqrt(c * c + f * f * s * s));
    const std::vector<Stop> belts = {
        {-1.0, {0.62, 0.64, 0.6}},  {-0.8, {0.75, 0.7, 0.56}},  {-0.6, {0.9, 0.82, 0.6}},
        {-0.45, {0.82, 0.7, 0.48}}, {-0.3, {0.93, 0.85, 0.62}}, {-0.12, {0.86, 0.74, 0.5}},
        {0.0, {0.96, 0.9, 0.7}},    {0.15, {0.87, 0.76, 0.53}}, {0.35, {0.93, 0.84, 0.62}},
        {0.6, {0.82, 0.72, 0.52}},  {1.0, {0.7, 0.66, 0.55}},
    };
    g.surface = [belts](const Vec &p) {
        return Material{bands(belts, stirred_latitude(p, 0.05, 603))};
    };
    const Vec pole = north_pole(g);
    return [g, pole](double x, double y) {
        const double r = g.radius;
        // Where the line of sight crosses the ring plane, in globe radii.
        const Vec cross{x / r, y / r, -(pole.x * x + pole.y * y) / (pole.z * r)};
        Sample ring = ring_at(std::sqrt(dot(cross, cross)));
        if (in_globe_shadow(cross))
            ring.colour = ring.colour * 0.15;
        Vec n;
        if (!sphere_normal(r, x, y, n))
            return ring;
        const Sample globe{shade(g, n) * ring_shadow(n, pole), 1};
        return cross.z > n.z ? over(ring, globe) : globe;
    };
}

Scene uranus() {
    Globe g;
    g.tilt = 1.45; // lies on its side
    g.haze = {0.3, 0.5, 0.5};
    g.surface = [](const Vec &p) {
        const double band = stirred_latitude(p, 0.03, 701);
        Rgb c = mix(Rgb{0.56, 0.8, 0.84}, Rgb{0.7, 0.9, 0.92}, 0.5 + 0.5 * std::sin(band * 9));
        c = mix(c, Rgb{0.8, 0.94, 0.95}, smoothstep(0.6, 0.95, -p.y) * 0.6);
        return Material{c};
    };
    return globe_scene(g);
}

Scene neptune() {
    Globe g;
    g.tilt = -0.25;
    g.spin = -0.3;
    g.haze = {0.2, 0.35, 0.8};
    const std::vector<Stop> belts = {
        {-1.0, {0.16, 0.26, 0.68}}, {-0.5, {0.22, 0.38, 0.86}}, {-0.2, {0.17, 0.3, 0.78}},
        {0.1, {0.25, 0.42, 0.9}},   {0.45, {0.18, 0.3, 0.78}},  {0.7, {0.24, 0.4, 0.86}},
        {1.0, {0.15, 0.24, 0.64}},
    };
    g.surface = [belts](const Vec &p) {
        Rgb c = bands(belts, stirred_latitude(p, 0.1, 801));
        c = mix(c, Rgb{0.07, 0.12, 0.42}, smoothstep(0, 0.35, storm(p, 0.35, -0.2, 0.28, 0.12)));
        const double streak = storm(p, 0.24, 0.0, 0.45, 0.05) + storm(p, -0.45, 0.5, 0.35, 0.04) +
                              storm(p, 0.55, 0.4, 0.3, 0.035);
        c = mix(c, Rgb{0.82, 0.88, 1}, smoothstep(0, 0.7, streak) * 0.75);
        return Material{c};
    };
    return globe_scene(g);
}

Scene pluto() {
    Globe g;
    g.spin = -0.2;
    g.tilt = 0.2;
    const Vec heart = normalize({0.25, -0.25, 1});
    g.surface = [heart](const Vec &p) {
        const double tone = fbm(p * 3.0, 5, 901);
        Rgb c = mix(Rgb{0.45, 0.38, 0.32}, Rgb{0.7, 0.62, 0.52}, tone);
        const double dark = smoothstep(0.35, 0.15, std::fabs(p.y + 0.05)) *
                            smoothstep(0.45, 0.55, fbm(p * 2.5, 4, 911));
        c = mix(c, Rgb{0.3, 0.18, 0.13}, dark);
        const double edge = 0.42 + 0.3 * (fbm(p * 4.0, 4, 921) - 0.5);
        const Rgb ice = Rgb{0.93, 0.88, 0.8} * (0.88 + 0.2 * fbm(p * 6.0, 3, 931));
        c = mix(c, ice, smoothstep(edge, edge - 0.1, angle_between(p, heart)));
        return Material{c};
    };
    return globe_scene(g);
}

// Comet flying towards the lower right: glowing head there, tail streaming
// back towards the upper left.
Scene comet() {
    const double head_x = 22, head_y = 22, length = 95;
    const double ux = -std::sqrt(0.5), uy = -std::sqrt(0.5); // from head along the tail
    return [=](double x, double y) -> Sample {
        const double qx = x - head_x, qy = y - head_y;
        const double along = qx * ux + qy * uy, across = qx * uy - qy * ux;
        const double rr = qx * qx + qy * qy;
        const double nucleus = std::exp(-rr / (2 * 1.6 * 1.6));
        const double coma = std::exp(-rr / (2 * 5.5 * 5.5));
        const double fade = std::pow(clamp01(1 - along / length), 1.6) * smoothstep(-6, 6, along);
        const double streaks =
            0.7 + 0.6 * noise({across / (2 + 0.2 * along) * 3, along * 0.04, 0}, 1001);
        const double ion_w = 2.2 + 0.18 * along;
        const double ion = std::exp(-(across * across) / (ion_w * ion_w)) * fade * streaks;
        const double bend = across - 0.0025 * along * along; // dust lags behind the ions
        const double dust_w = 3 + 0.3 * along;
        const double dust = std::exp(-(bend * bend) / (dust_w * dust_w)) * fade * 0.6;
        const Rgb c = Rgb{1, 1, 1} * (1.6 * nucleus) + Rgb{0.7, 0.85, 1} * (0.9 * coma) +
                      Rgb{0.4, 0.6, 1} * ion + Rgb{0.9, 0.88, 0.8} * dust;
        const double level = std::max(c.r, std::max(c.g, c.b));
        return level > 0.05 ? Sample{c, 1} : Sample{};
    };
}

// ---------------------------------------------------------------- the icon

// The Earth as a few pixels show it: broad continents on a bright ocean, polar caps, no clouds,
// and a night side that still shows against the night sky.
Scene small_earth() {
    Globe g;
    g.tilt = -0.4;
    g.spin = 4.8; // a continent faces the viewer
    g.haze = {0.35, 0.6, 1};
    g.night = 0.4;
    g.surface = [](const Vec &p) {
        const double land = smoothstep(0.46, 0.49, fbm(p * 1.2, 3, 301));
        Rgb c = mix(Rgb{0.12, 0.4, 0.95}, Rgb{0.3, 0.7, 0.2}, land);
        c = mix(c, Rgb{0.95, 0.97, 1}, smoothstep(0.8, 0.86, std::fabs(p.y)));
        return Material{c, 0.4 * (1 - land)};
    };
    return globe_scene(g);
}

// The game in one picture, 100 units square, drawn for `size` pixels: the comet diving at the
// Earth on a rounded tile of night sky, edged in light blue so that it shows on light and dark
// desktops alike. The large sizes show the Earth of the game's sprite under a sky of stars;
// at 32 pixels and below a pixel is three units wide, and detail there only muddies: the
// Earth is larger and brighter, the stars are left out, the comet is bolder and the edge a
// whole pixel wide.
Scene icon(int size) {
    const bool small = size <= 32;
    const double pixel = 100.0 / size;
    // Half the tile's side, its corners' radius, the width of its edge. A small tile is set on
    // whole pixels, so that its edge is a crisp line of pixels.
    const double half = small ? 50 - pixel * std::max(1.0, std::round(4 / pixel)) : 46;
    const double corner = 14, edge = small ? pixel : 1.5;
    const double earth_x = small ? 10 : 12, earth_y = small ? 10 : 12;
    const double earth_r = small ? 34 : 31;
    const double comet_x = -40, comet_y = -40; // the comet sprite's centre
    const double comet_k = small ? 1.25 : 1;   // its magnification
    struct Star {
        double x, y, level;
    };
    std::vector<Star> stars;
    Random rng(2026);
    for (int i = 0; i < 14; ++i)
        stars.push_back({rng.uniform(-42, 42), rng.uniform(-42, 42), rng.uniform(0.4, 1)});
    if (small)
        stars.clear();
    const Scene planet = small ? small_earth() : earth(), flight = comet();
    return [=](double x, double y) -> Sample {
        const double cx = std::max(std::fabs(x) - (half - corner), 0.0);
        const double cy = std::max(std::fabs(y) - (half - corner), 0.0);
        // How far inside the tile's rounded outline the point lies.
        const double inside = cx > 0 && cy > 0 ? corner - std::sqrt(cx * cx + cy * cy)
                                               : half - std::max(std::fabs(x), std::fabs(y));
        if (inside < 0)
            return {};
        Rgb c = mix(small ? Rgb{0.05, 0.08, 0.2} : Rgb{0.01, 0.02, 0.06}, Rgb{0.12, 0.16, 0.36},
                    (x + y + 2 * half) / (4 * half));
        if (inside < edge)
            c = Rgb{0.45, 0.58, 0.9};
        for (const Star &s : stars) {
            const double rr = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
            c = c + Rgb{1, 1, 1} * (s.level * std::exp(-rr / (2 * 0.6 * 0.6)));
        }
        const double k = 47 / earth_r; // the sprite's globe is 47 pixels in radius
        const Sample globe = planet((x - earth_x) * k, (y - earth_y) * k);
        c = mix(c, globe.colour, globe.cover);
        const Sample glow = flight((x - comet_x) / comet_k, (y - comet_y) / comet_k);
        return {c + glow.colour * glow.cover, 1}; // the comet shines over what is behind it
    };
}

// Straight RGBA rows of the scene's 100 units drawn size x size pixels; a pixel's
// opacity is the share of its samples that the scene covers.
std::vector<unsigned char> render_rgba(const Scene &scene, int size) {
    const int grid = std::max(4, 128 / size); // small icons need finer sampling
    const double unit = 100.0 / size;
    std::vector<unsigned char> rgba;
    rgba.reserve(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgb sum;
            double cover = 0;
            for (int sy = 0; sy < grid; ++sy) {
                for (int sx = 0; sx < grid; ++sx) {
                    const Sample s = scene((x + (sx + 0.5) / grid) * unit - 50,
                                           (y + (sy + 0.5) / grid) * unit - 50);
                    sum = sum + s.colour * s.cover;
                    cover += s.cover;
                }
            }
            const Rgb c = cover > 0 ? sum * (1 / cover) : Rgb{};
            for (double v : {c.r, c.g, c.b, cover / (grid * grid)})
                rgba.push_back(static_cast<unsigned char>(to_byte(v)));
        }
    }
    return rgba;
}

// ---------------------------------------------------------------- files

bool save(BITMAP *bmp, const std::string &dir, const char *name) {
    const std::string path = dir + "/" + name;
    if (save_bitmap(path.c_str(), bmp, nullptr) != 0) {
        std::fprintf(stderr, "mkart: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

BITMAP *make_bitmap(int w, int h) {
    BITMAP *bmp = create_bitmap(w, h);
    if (!bmp)
        std::fprintf(stderr, "mkart: cannot make a %dx%d bitmap\n", w, h);
    return bmp;
}

// Black sky scattered with one-pixel stars, most of them pure white.
bool write_background(const std::string &dir) {
    BITMAP *bmp = make_bitmap(1024, 768);
    if (!bmp)
        return false;
    clear_to_color(bmp, makecol(0, 0, 0));
    Random rng(1977);
    for (int i = 0; i < 1200; ++i) {
        const int level = i % 5 == 0 ? 110 + rng.below(100) : 255;
        const int x = rng.below(bmp->w), y = rng.below(bmp->h);
        putpixel(bmp, x, y, makecol(level, level, level));
    }
    const bool ok = save(bmp, dir, "background.tga");
    destroy_bitmap(bmp);
    return ok;
}

bool write_sprite(const std::string &dir, const char *name, const Scene &scene) {
    BITMAP *bmp = make_bitmap(sprite_size, sprite_size);
    if (!bmp)
        return false;
    render(bmp, scene);
    const bool ok = save(bmp, dir, name);
    destroy_bitmap(bmp);
    return ok;
}

bool write_icon(const char *path, int size) {
    const std::vector<unsigned char> rgba = render_rgba(icon(size), size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "mkart: cannot write %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

// The icon at the sizes window managers show, in the form of the X property
// _NET_WM_ICON: for each size its width, its height and its rows of pixels as
// 0xAARRGGBB, alpha not premultiplied.
bool write_window_icon(const char *path) {
    std::vector<uint32_t> words;
    for (int size : {16, 32, 48, 64, 128}) {
        const std::vector<unsigned char> rgba = render_rgba(icon(size), size);
        words.push_back(uint32_t(size));
        words.push_back(uint32_t(size));
        for (size_t i = 0; i < rgba.size(); i += 4)
            words.push_back(uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 |
                            uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    }
    FILE *f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "mkart: cannot write %s\n", path);
        return false;
    }
    std::fprintf(f, "// The window's icon, drawn by tools/mkart.cpp.\n"
                    "#include \"shell/window.h\"\n\n"
                    "const uint32_t window_icon[] = {");
    for (size_t i = 0; i < words.size(); ++i)
        std::fprintf(f, "%s0x%08x,", i % 8 ? " " : "\n    ", unsigned(words[i]));
    std::fprintf(f, "\n};\nconst size_t window_icon_words = %zu;\n", words.size());
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--window-icon")
        return write_window_icon(argv[2]) ? 0 : 1;
    if (argc == 4 && std::string(argv[1]) == "--icon") {
        const int size = std::atoi(argv[2]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "mkart: icon size must be 1 to 1024 pixels\n");
            return 2;
        }
        return write_icon(argv[3], size) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkart OUTDIR\n       mkart --icon SIZE FILE.png\n"
                             "       mkart --window-icon FILE.cpp\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "mkart: cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
    // 24 bits: Targa files without an alpha channel, exact mask colour.
    set_color_depth(24);
    const std::string dir = argv[1];
    const struct {
        const char *name;
        Scene scene;
    } sprites[] = {
        {"sun.tga", sun()},       {"mercury.tga", mercury()}, {"venus.tga", venus()},
        {"earth.tga", earth()},   {"mars.tga", mars()},       {"jupiter.tga", jupiter()},
        {"saturn.tga", saturn()}, {"uranus.tga", uranus()},   {"neptune.tga", neptune()},
        {"pluto.tga", pluto()},   {"comet.tga", comet()},
    };
    bool ok = write_background(dir);
    for (const auto &s : sprites)
        ok = write_sprite(dir, s.name, s.scene) && ok;
    return ok ? 0 : 1;
}
END_OF_MAIN()
