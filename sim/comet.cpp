#include "sim/comet.h"

#include <allegro.h>
#include <cmath>

#include "sim/planet.h"
#include "sim/random.h"
#include "view/assets.h"
#include "view/draw.h"
#include "view/view.h"

namespace {

const int COMET_SIZE = 20;
const double START_SPEED = 2.0;
// The turned picture needs a box a little wider than its side (the diagonal, √2 of it).
const double TURN_ROOM = 1.42;
// Reset erases a square this many comet boxes across around the old aiming place, which
// holds the arrow too at the usual zooms.
const double RESET_BOXES = 22;
// Pixels of arrow per unit of speed, whatever the zoom.
const double ARROW_LENGTH = 10;

// A random coordinate in [-1000, 1000].
double random_place() {
    return random_fraction() * 2000 - 1000;
}

// The library's fixed-point angle (256 << 16 to a full turn) that turns the picture, which
// points toward its bottom-right corner, to the heading. The library sees the angle modulo a
// full turn only, so it is taken modulo one first: a heading turned round many times still
// gives a valid number.
int turn_of(double angle) {
    double turn = std::fmod((angle - M_PI / 4) * 0.5 / M_PI * 16777215, 16777216.0);
    return std::isnan(turn) ? 0 : static_cast<int>(turn);
}

} // namespace

comet::comet(BITMAP *background, BITMAP *buffer)
    : size(0), x(0), y(0), vx(0), vy(0), angle(0), speed(0), sprite(nullptr), escaped(false) {
    reset(background, buffer);
}

void comet::reset(BITMAP *background, BITMAP *dest) {
    size = COMET_SIZE;
    escaped = false;
    copy_box(background, dest, view_box(x, y, planet_scale * COMET_SIZE * TURN_ROOM * RESET_BOXES));
    speed = START_SPEED;
    x = random_place();
    y = random_place();
    sprite = asset_bitmap(data_comet);
    angle = std::atan2(universe[SUN].y - y, universe[SUN].x - x);
}

void comet::launch() {
    vx = std::cos(angle) * speed;
    vy = std::sin(angle) * speed;
}

int comet::process() {
    // Bodies are tested in index order; each one's pull is added before the next is tested.
    for (unsigned i = 0; i < universe.size(); i++) {
        const planet &b = universe[i];
        double d = distance(b, x, y);
        if ((size + b.size) / 2 >= d)
            return static_cast<int>(i);
        pull(b, x, y, d, vx, vy);
    }
    x += vx;
    y += vy;
    angle = std::atan2(vy, vx);
    double dx = x - universe[SUN].x, dy = y - universe[SUN].y, r = std::hypot(dx, dy);
    if (r > ESCAPE_DISTANCE && dx * vx + dy * vy > 0) {
        double mass = 0;
        for (const planet &b : universe)
            mass += b.mass;
        escaped = escaped || vx * vx + vy * vy > 2 * GRAVITY * mass / r;
    }
    return -1;
}

namespace {

// The picture's unturned top-left corner and zoom: the sprite is centred on the comet's place
// and drawn as wide as the comet.
long long picture_left(const comet &c) {
    return screen_x(c.x - planet_scale * c.size * 0.5);
}
long long picture_top(const comet &c) {
    return screen_y(c.y - planet_scale * c.size * 0.5);
}
double picture_zoom(const comet &c) {
    return c.size * planet_scale * scale / SPRITE_SIZE;
}

} // namespace

void comet::display(BITMAP *dest) {
    shown = draw_turned(sprite, dest, picture_left(*this), picture_top(*this), turn_of(angle),
                        picture_zoom(*this));
}

bool comet::covers(BITMAP *dest) const {
    return turned_covers(sprite, dest, picture_left(*this), picture_top(*this), turn_of(angle),
                         picture_zoom(*this));
}

void comet::cleanup(BITMAP *background, BITMAP *dest) {
    eraser erase(background, dest);
    cleanup(erase);
}

void comet::cleanup(eraser &erase) {
    if (shown)
        erase.copy(*shown);
    shown.reset();
}

void comet::display_arrow(BITMAP *dest) {
    // From the comet's centre along the heading; the tip is placed from the untruncated centre.
    shown_arrow =
        segment{screen_x(x), screen_y(y), screen_x(x, std::cos(angle) * speed * ARROW_LENGTH),
                screen_y(y, std::sin(angle) * speed * ARROW_LENGTH)};
    draw_segment(dest, *shown_arrow, makecol(255, 0, 0));
}

void comet::clear_arrow(BITMAP *background, BITMAP *dest) {
    if (shown_arrow)
        erase_segment(background, dest, *shown_arrow);
    shown_arrow.reset();
}
