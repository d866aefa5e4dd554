#include "view/view.h"

#include <cmath>

#include "input/controls.h"

double scale = START_SCALE;
double planet_scale = START_PLANET_SCALE;

void rescale(double &value, double factor) {
    double next = value * factor;
    if (std::isnormal(next))
        value = next;
}

void view_keys(const control_set &c) {
    if (c.held(ZOOM_IN))
        rescale(scale, 1.1);
    if (c.held(ZOOM_OUT))
        rescale(scale, 0.9);
    if (c.held(LARGER_BODIES))
        rescale(planet_scale, 1.1);
    if (c.held(SMALLER_BODIES))
        rescale(planet_scale, 0.9);
    if (c.held(NORMAL_VIEW)) {
        planet_scale = START_PLANET_SCALE;
        scale = START_SCALE;
    }
}

// Far enough from any screen that nothing on it changes, small enough that sums of two
// such values stay exact in a long long.
const long long FAR = 1LL << 52;

long long pixel(double v) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        return -FAR;
    if (v <= -FAR)
        return -FAR;
    if (v >= FAR)
        return FAR;
    return static_cast<long long>(v);
}

long long screen_x(double x) {
    return pixel(WORLD_WIDTH / 2 + scale * x);
}

long long screen_y(double y) {
    return pixel(WORLD_HEIGHT / 2 + scale * y);
}

long long screen_x(double x, double pixels) {
    return pixel(WORLD_WIDTH / 2 + scale * x + pixels);
}

long long screen_y(double y, double pixels) {
    return pixel(WORLD_HEIGHT / 2 + scale * y + pixels);
}

box view_box(double x, double y, double diameter) {
    double half = diameter * 0.5;
    // Corner and side are truncated separately, so left + side may differ by a pixel from the
    // truncated right edge.
    return {screen_x(x - half), screen_y(y - half), pixel(diameter * scale)};
}
