// What the player asks for in play, by name: each control is held while any of its keys is, or
// while a gamepad holds it (input/gamepad.h). A frame of play reads them all once, at its start
// (read_controls), and its rules, view and sound look only at what it read: a game is the same
// game whenever the same controls are held in the same frames, which is what a recording keeps.
#pragma once

#include <vector>

// The order is that of the bits of a recorded frame: a new control goes at the end.
enum control {
    TURN_LEFT,      // the aimed comet turns anticlockwise
    TURN_RIGHT,     // and clockwise
    SPEED_UP,       // its launch speed rises
    SPEED_DOWN,     // and falls
    FIRE,           // held, it fires the aimed comet
    NEW_GAME,       // ends the game once all comets are fired, and starts the next
    ZOOM_IN,        // the view
    ZOOM_OUT,       //
    LARGER_BODIES,  // how large the bodies are drawn
    SMALLER_BODIES, //
    NORMAL_VIEW,    // the starting view again
    SOUND_SWITCH,   // each press turns the sound off, or on again
    PAUSE,          // each press stops the game, or lets it go on
    QUIT,           // ends the frame loop: the final high-score screen follows
    AWAY,           // the desktop took the keyboard away: the game pauses (no key gives it)
    CONTROLS
};

// The controls held in one frame, one bit each.
struct control_set {
    unsigned bits = 0;
    bool held(control c) const { return bits >> c & 1; }
    void hold(control c) { bits |= 1u << c; }
};

// The controls as a frame of play takes them: those held now, and AWAY if the desktop asked the
// game to pause since the last call (input/requests.h); or those that given_controls gives.
control_set read_controls();

// Set by a test build of the game (tests/test_hooks.cpp): the controls of the next frame of play,
// in place of the keys' and the pad's; false where it gives none.
extern bool (*given_controls)(control_set &held);

// The keys of each control, by the library's scan codes. Zooming takes the keys where a US
// keyboard has "=/+" and "-", the keypad's + and -, and the keys that type + and - on the
// player's layout (see add_key).
extern std::vector<int> control_keys[CONTROLS];

// True while a key of the control is held, read from the library's key state at the moment of
// asking, or while a gamepad held it at its last poll.
bool held(control c);

// Gives the key to the control too, unless a control has it already: the keys that type + and -
// elsewhere than on a US keyboard (on a German one, for instance) zoom as well.
void add_key(control c, int scan_code);
