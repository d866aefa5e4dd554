// How the game's picture reaches the screen. The picture is WORLD_WIDTH x WORLD_HEIGHT in 16-bit
// colour, drawn on the back buffer (or, for the screens that wait for a key, on `still`); the
// screen shows it scaled to the largest size that fits the part of the screen the player sees
// (the window, or the whole screen), at its aspect, in the middle of it on black. Where less
// than the picture's own size would fit, it shows at its own size, its edges cut off.
#pragma once

#include <vector>

#include "view/view.h"

struct BITMAP;

// Where the picture stands in the part of the screen that is seen, and its size on the screen.
struct placement {
    int left, top, width, height;
    bool operator==(const placement &p) const {
        return left == p.left && top == p.top && width == p.width && height == p.height;
    }
};

// The picture's place in a seen part of w x h pixels.
placement fit(int w, int h);

// For each pixel of the screen along one axis of the picture's place, `shown` pixels long, the
// picture's pixel under its start (`first`) and how much of the screen pixel that one covers, in
// 32nds (`weight`); the rest is the next picture pixel's. The same for every copy, so that
// rectangles copied apart meet without a seam and a still pixel never changes as others pass.
struct sampling {
    std::vector<int> first;
    std::vector<unsigned char> weight;
};
sampling sample_axis(int picture, int shown);

// The size of the part of the screen that is seen, from the screen bitmap's top left corner:
// the window's, which the player may change, or the full screen's. Set from any thread.
void set_seen_size(int w, int h);

// Copies the parts of `picture` to dest, which shows it, scaled: each screen pixel is the mean
// of the picture's pixels under it, weighted by how much of it each covers, so that the 8-pixel
// font keeps even strokes and a single-pixel star keeps its light at any size; at a whole
// multiple every picture pixel becomes a square. Of the parts, only the pixels that differ from
// what dest shows are copied. When the seen part, dest or the picture has changed since the
// last copy, the screen around the picture is cleared and all of the picture is copied.
//
// dest is a memory bitmap or the screen, of 16 or 32 bits (the display's own pixels, so that
// the library need not convert them again); its rows are written straight, and each rectangle
// written on the screen is handed to update_display, at once or, if not `put`, by put_written.
void show_parts(BITMAP *picture, const std::vector<area> &parts, BITMAP *dest, bool put = true);

// Puts on the display the rectangles of the screen that show_parts has written and not put.
void put_written();

// Puts rectangles of the screen, written straight into its rows, on the display at once: set
// by the shell to the X driver's own update.
extern void (*update_display)(const std::vector<area> &written);

// The screen no longer shows what was copied last (it was made anew): the next copy is whole.
void forget_shown();

// The picture of the screens that wait for a key (the title and its prompt, the congratulation,
// the final table): drawn on it, then shown whole by show_still. Made by make_still once the
// graphics mode is set.
extern BITMAP *still;
void make_still();
void show_still();

// Shows the picture shown last (the back buffer or `still`) again, whole, on the screen: after
// the screen was made anew, or whenever the seen part has changed (`if_refit`).
void show_again(bool if_refit = false);
