#include "shell/game.h"

#include <allegro.h>
#include <cstring>

#include "input/controls.h"
#include "input/requests.h"
#include "record/kept.h"
#include "shell/pacer.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "sound/sound.h"
#include "view/changes.h"
#include "view/draw.h"
#include "view/view.h"

game::game(BITMAP *background, BITMAP *buffer)
    : background(background), buffer(buffer), messages(background, buffer),
      scores(background, buffer, &messages), aimer(background, buffer), comets_left(0),
      fire_delay(FIRE_DELAY), played(false), paused(false), pause_held(true),
      recording_games(false), replaying(false), over(false), end_digest(0) {}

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
void aim(game &g, eraser &erase, const control_set &held) {
    comet &a = g.aimer;
    a.cleanup(erase);
    a.clear_arrow(g.background, g.buffer);
    if (held.held(TURN_RIGHT))
        a.angle += 0.1;
    if (held.held(TURN_LEFT))
        a.angle -= 0.1;
    if (held.held(SPEED_UP) && a.speed < 10)
        rescale(a.speed, 1.1);
    if (held.held(SPEED_DOWN))
        rescale(a.speed, 0.9);
    // Every held frame counts down, so short presses add up to a shot.
    if (held.held(FIRE) && g.fire_delay-- <= 0) {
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

// Where the recording of a game starts: everything as the Enter that started it left it.
recording start_of(const game &g, const control_set &before) {
    recording r;
    r.version = ZARVOK_VERSION;
    r.seed = game_random.seed;
    r.scale = scale;
    r.planet_scale = planet_scale;
    for (const planet &p : universe)
        r.bodies.push_back({p.x, p.y, p.vx, p.vy});
    const comet &a = g.aimer;
    r.aimer = {a.x, a.y, a.vx, a.vy};
    r.aimer_angle = a.angle;
    r.aimer_speed = a.speed;
    r.fire_delay = g.fire_delay;
    r.sound_on = sound_switch_now().on;
    r.before = static_cast<uint16_t>(before.bits & recorded_controls());
    return r;
}

// Ends the game: its score is offered to the table, a short sound says so if it does not get
// in, and the next game starts at once, with random numbers of its own: the recording of a game
// holds their seed. A game played back ends its playback instead. The key that answered the
// congratulation may still be held: P (or the pad's pause button) and M then count only when
// pressed again, in the game and in its recording.
void new_game(game &g, const control_set &held) {
    if (g.replaying) {
        g.over = true;
        g.end_digest = state_digest(g);
        return;
    }
    end_recording(g, FINISHED);
    control_set before = held;
    bool congratulated = g.scores.check();
    if (congratulated) {
        g.pause_held = true;
        set_sound_switch({sound_switch_now().on, true});
        before.hold(PAUSE);
        before.hold(SOUND_SWITCH);
    }
    if (!congratulated && g.played)
        play_game_over();
    g.played = true;
    g.comets_left = COMETS_PER_GAME;
    g.comets.clear();
    g.scores.reset();
    g.messages.reset();
    seed_random(static_cast<uint32_t>(game_random.draw()));
    if (g.recording_games)
        g.under_way = start_of(g, before);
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
bool pausing(game &g, const control_set &held) {
    bool p = held.held(PAUSE), pressed = p && !g.pause_held;
    g.pause_held = p;
    bool away = held.held(AWAY);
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

// Adds the frame to the recording of the game under way, and the state's sum after every
// CHECK_EVERY frames of it.
void record(game &g, const control_set &held) {
    if (g.under_way)
        g.under_way->add(static_cast<uint16_t>(held.bits & recorded_controls()));
}

void checkpoint(game &g) {
    if (!g.under_way)
        return;
    uint64_t n = g.under_way->frames;
    if (n > LONGEST_GAME)
        g.under_way.reset();
    else if (n > 0 && n % CHECK_EVERY == 0)
        g.under_way->checkpoints.push_back(static_cast<uint32_t>(state_digest(g)));
}

// The state's sum: FNV-1a over the bits of every number.
class summer {
  public:
    uint64_t sum = 14695981039346656037ull;
    void add(const void *data, size_t n) {
        for (size_t i = 0; i < n; i++) {
            sum ^= static_cast<const unsigned char *>(data)[i];
            sum *= 1099511628211ull;
        }
    }
    template <class T> void add(T v) { add(&v, sizeof v); }
    void add(const std::string &text) {
        add(text.size());
        add(text.data(), text.size());
    }
    void add(const comet &c) {
        for (double v : {c.x, c.y, c.vx, c.vy, c.angle, c.speed})
            add(v);
        add(c.size);
        add(c.escaped);
    }
};

} // namespace

uint64_t state_digest(const game &g) {
    summer s;
    for (const planet &p : universe)
        for (double v : {p.x, p.y, p.vx, p.vy})
            s.add(v);
    s.add(g.aimer);
    s.add(g.comets.size());
    for (const comet &c : g.comets)
        s.add(c);
    for (int v : {g.comets_left, g.fire_delay, g.scores.score, g.scores.hits})
        s.add(v);
    for (bool v :
         {g.played, g.paused, g.pause_held, sound_switch_now().on, sound_switch_now().m_held})
        s.add(v);
    s.add(scale);
    s.add(planet_scale);
    s.add(game_random.seed);
    s.add(game_random.drawn);
    // A line no longer shown is never shown again: only the live ones count.
    for (int i = 0; i < 3; i++) {
        s.add(g.messages.timers[i]);
        if (g.messages.timers[i])
            s.add(g.messages.lines[i]);
    }
    return s.sum;
}

void show_frame(pacer &pace) {
    vsync();
    // Written before the wait and shown after it: each frame reaches the display a period
    // after the last, however long its copy took.
    changed.write(screen);
    pace.wait();
    changed.put();
}

void end_recording(game &g, ending how) {
    // A game that ends before its first frame (the program ended at once after the Enter that
    // started it) has nothing to play back.
    if (!g.under_way || g.under_way->frames == 0) {
        g.under_way.reset();
        return;
    }
    recording &r = *g.under_way;
    r.end = how;
    r.score = g.scores.score;
    r.hits = g.scores.hits;
    r.digest = state_digest(g);
    std::lock_guard<std::mutex> hold(g.ended_lock);
    g.ended.push_back(std::move(r));
    g.under_way.reset();
}

void keep_ended(game &g) {
    std::lock_guard<std::mutex> hold(g.ended_lock);
    for (recording &r : g.ended)
        keep_later(std::move(r));
    g.ended.clear();
}

void frame(game &g, const control_set &held) {
    record(g, held);
    if (pausing(g, held)) {
        checkpoint(g);
        return;
    }
    // Nothing is drawn from the first erase to the aimed comet's: none of them needs to copy
    // what an earlier one has copied already.
    eraser erase(g.background, g.buffer);
    for (planet &p : universe)
        p.cleanup(erase);
    for (comet &c : g.comets)
        c.cleanup(erase);
    step_planets();
    view_keys(held);
    sound_keys(held);
    fly_comets(g);
    if (g.comets_left > 0)
        aim(g, erase, held);
    else if (held.held(NEW_GAME))
        new_game(g, held);
    g.scores.display();
    g.messages.display();
    size_t hidden = hidden_pictures(g), n = 0;
    for (planet &p : universe)
        if (n++ >= hidden)
            p.display(g.buffer);
    for (comet &c : g.comets)
        if (n++ >= hidden)
            c.display(g.buffer);
    checkpoint(g);
}
