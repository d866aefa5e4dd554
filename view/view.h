// The view: how world coordinates become pixels, and the keys that change it.
#pragma once

// The requested screen size; the view and the status box take it as the screen size.
const int WORLD_WIDTH = 1024;
const int WORLD_HEIGHT = 768;

extern double scale;        // pixels per world unit
extern double planet_scale; // extra magnification of drawn sizes only

const double START_SCALE = 0.36;
const double START_PLANET_SCALE = 1.2;

struct control_set;

// Zoom and body-size controls of the frame; run once per frame between erasing and drawing.
void view_keys(const control_set &held);

// Multiplies a value that a held key changes frame by frame, unless the product would leave the
// normal numbers. Held for minutes, a key would otherwise take it to infinity, to zero or to
// the tiny numbers that no multiplication moves, where the opposite key no longer acts.
void rescale(double &value, double factor);

// A square area of the screen in pixels. The fields are wide because at extreme zoom a box
// lies far outside the int range; drawing clips it before the library sees it.
struct box {
    long long left, top, side;
};

// A rectangle of pixels, right and bottom exclusive.
struct area {
    long long left, top, right, bottom;
    bool empty() const { return left >= right || top >= bottom; }
    long long size() const { return empty() ? 0 : (right - left) * (bottom - top); }
    bool holds(const area &a) const {
        return a.left >= left && a.top >= top && a.right <= right && a.bottom <= bottom;
    }
};

// A pixel coordinate or size: truncated toward zero like every pixel value of the game, but
// saturated far beyond any screen, so no view can make the conversion undefined.
long long pixel(double v);

// Screen position of a world point.
long long screen_x(double x);
long long screen_y(double y);

// Screen position of a point a number of pixels, which no zoom changes, away from a world
// point; the pixels are added before truncating.
long long screen_x(double x, double pixels);
long long screen_y(double y, double pixels);

// The box of something centred on world point (x, y) and `diameter` world units across
// (already multiplied by planet_scale where that applies).
box view_box(double x, double y, double diameter);
