#include "sim/planet.h"

#include <allegro.h>
#include <cmath>

#include "view/assets.h"
#include "view/draw.h"

std::vector<planet> universe;

void create_planets() {
    // Every body but the Sun starts on the +x axis moving along +y: clockwise on the screen.
    const planet start[] = {
        {100, 332950.0, 0.0, 0.0, 0.0, 0.0, asset_bitmap(data_sun), "Sun"},
        {10, 0.06, 76.0, 0.0, 0.0, 7.0, asset_bitmap(data_mercury), "Mercury"},
        {24, 0.82, 144.0, 0.0, 0.0, 5.0, asset_bitmap(data_venus), "Venus"},
        {30, 1.0, 200.0, 0.0, 0.0, 4.3, asset_bitmap(data_earth), "Earth"},
        {18, 0.11, 304.0, 0.0, 0.0, 3.3, asset_bitmap(data_mars), "Mars"},
        {60, 318.0, 1400.0, 0.0, 0.0, 1.55, asset_bitmap(data_jupiter), "Jupiter"},
        {50, 95.0, 1908.0, 0.0, 0.0, 1.35, asset_bitmap(data_saturn), "Saturn"},
        {35, 14.6, 3844.0, 0.0, 0.0, 1.05, asset_bitmap(data_uranus), "Uranus"},
        {40, 17.2, 6012.0, 0.0, 0.0, 0.8, asset_bitmap(data_neptune), "Neptune"},
        {10, 0.01, 7900.0, 0.0, 0.0, 0.65, asset_bitmap(data_pluto), "Pluto"},
    };
    universe.assign(std::begin(start), std::end(start));
}

double distance(const planet &q, double x, double y) {
    return std::sqrt((q.y - y) * (q.y - y) + (q.x - x) * (q.x - x));
}

void pull(const planet &q, double x, double y, double d, double &vx, double &vy) {
    // Toward q, 0.01 * q.mass / d^2. sincos gives sin and cos to the same bits as two calls,
    // in a good part less time: every frame works out over two hundred pulls.
    double a = std::atan2(y - q.y, x - q.x), sin_a, cos_a;
    sincos(a, &sin_a, &cos_a);
    vx -= cos_a * q.mass / (d * d) * GRAVITY;
    vy -= sin_a * q.mass / (d * d) * GRAVITY;
}

void planet::process(unsigned self_index) {
    // Bodies before this one have already moved this frame: the update is sequential.
    for (unsigned i = 0; i < universe.size(); i++) {
        if (i == self_index)
            continue;
        pull(universe[i], x, y, distance(universe[i], x, y), vx, vy);
    }
    x += vx;
    y += vy;
}

void step_planets() {
    for (unsigned i = 1; i < universe.size(); i++)
        universe[i].process(i);
}

void planet::display(BITMAP *dest) {
    draw_stretched(sprite, dest, view_box(x, y, planet_scale * size));
}

bool planet::covers(BITMAP *dest) const {
    return stretched_covers(sprite, dest, view_box(x, y, planet_scale * size));
}

void planet::cleanup(BITMAP *background, BITMAP *dest) {
    eraser erase(background, dest);
    cleanup(erase);
}

void planet::cleanup(eraser &erase) {
    erase.copy(view_box(x, y, planet_scale * size));
}
