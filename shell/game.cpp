#include "shell/game.h"

#include <allegro.h>

#include "input/controls.h"
#include "input/requests.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "sound/sound.h"
#include "view/draw.h"
#include "view/view.h"

game::game(BITMAP *background, BITMAP *buffer)
    : background(background), buffer(buffer), messages(background, buffer),
      scores(background, buffer, &messages), aimer(background, buffer), comets_left(0),
      fire_delay(FIRE_DELAY), played(false), paused(false), pause_held(true) {}

const char PAUSED[] = "Paused. Press P to go on.";

void warm_up() {
    while (random_fraction() < 0.99995)
        step_planets();
}

namespace {

// Steps every comet in flight once; a comet that hits a body scores and leaves, one that
// escapes is heard going.
void fly_comets(game &g) {
    for (auto c = g.comets.begin(); c != g.comets.end();) {
        bool gone = c->escaped;
        int body = c->process();
        if (body >= 0) {
            g.scores.hit(body);
            play_hit(body, screen_x(c->x));
            c = g.comets.erase(c);
        } else {
            if (c->escaped && !gone)
                play_escape();
            ++c;
        }
    }
}

// Turning, speed and firing of the aimed comet; its erase is the last of the frame's erases.
void aim(game &g, eraser &erase) {
    comet &a = g.aimer;
    a.cleanup(erase);
    a.clear_arrow(g.background, g.buffer);
    if (held(TURN_RIGHT))
        a.angle += 0.1;
    if (held(TURN_LEFT))
        a.angle -= 0.1;
    if (held(SPEED_UP) && a.speed < 10)
        rescale(a.speed, 1.1);
    if (held(SPEED_DOWN))
        rescale(a.speed, 0.9);
    // Every held frame counts down, so short presses add up to a shot.
    if (held(FIRE) && g.fire_delay-- <= 0) {
        a.launch();
        play_launch(a.speed);
        g.comets.push_front(a);
        a.reset(g.background, g.buffer);
        g.comets_left -= 1;
        g.fire_delay = FIRE_DELAY;
        if (g.comets_left > 0)
            play_ready();
    }
    if (g.comets_left > 0)
        a.display_arrow(g.buffer);
    a.display(g.buffer);
}

// Ends the game: its score is offered to the table, a short sound says so if it does not get
// in, and the next game starts at once.
void new_game(game &g) {
    if (!g.scores.check() && g.played)
        play_game_over();
    g.played = true;
    g.comets_left = COMETS_PER_GAME;
    g.comets.clear();
    g.scores.reset();
    g.messages.reset();
}

// Bodies and flying comets are drawn one over the other. Magnified far enough, one of them
// covers the whole buffer and none drawn before it can show: how many, in drawing order, need
// not be drawn.
size_t hidden_pictures(const game &g) {
    size_t n = 0, hidden = 0;
    for (const planet &p : universe) {
        if (p.covers(g.buffer))
            hidden = n;
        n++;
    }
    for (const comet &c : g.comets) {
        if (c.covers(g.buffer))
            hidden = n;
        n++;
    }
    return hidden;
}

// Each press of P stops the game or lets it go on, and the desktop stops it when the game's
// window loses the keyboard. True while the game stands still: nothing is stepped, drawn or
// counted down, so nothing of the screen is copied again, and the line over the middle of the
// screen, the only change, goes when the game goes on.
bool pausing(game &g) {
    bool p = held(PAUSE), pressed = p && !g.pause_held;
    g.pause_held = p;
    bool away = take_pause_request();
    if (g.paused && pressed) {
        g.paused = false;
        g.pause_line.cleanup(g.background, g.buffer);
    } else if (!g.paused && (pressed || away)) {
        g.paused = true;
        g.pause_line.display(g.buffer, g.buffer->w / 2, (g.buffer->h - text_height(font)) / 2,
                             makecol(255, 255, 255), PAUSED, true);
    }
    return g.paused;
}

} // namespace

void frame(game &g) {
    if (pausing(g))
        return;
    // Nothing is drawn from the first erase to the aimed comet's: none of them needs to copy
    // what an earlier one has copied already.
    eraser erase(g.background, g.buffer);
    for (planet &p : universe)
        p.cleanup(erase);
    for (comet &c : g.comets)
        c.cleanup(erase);
    step_planets();
    view_keys();
    sound_keys();
    fly_comets(g);
    if (g.comets_left > 0)
        aim(g, erase);
    else if (held(NEW_GAME))
        new_game(g);
    g.scores.display();
    g.messages.display();
    size_t hidden = hidden_pictures(g), n = 0;
    for (planet &p : universe)
        if (n++ >= hidden)
            p.display(g.buffer);
    for (comet &c : g.comets)
        if (n++ >= hidden)
            c.display(g.buffer);
}
