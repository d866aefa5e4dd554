#include "shell/replay.h"

#include <allegro.h>

#include <vector>

#include "input/controls.h"
#include "input/gamepad.h"
#include "input/requests.h"
#include "input/screen_switch.h"
#include "input/wait.h"
#include "record/kept.h"
#include "shell/game.h"
#include "shell/pacer.h"
#include "shell/window.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "sound/sound.h"
#include "view/changes.h"
#include "view/view.h"

void restore(game &g, const recording &r) {
    seed_random(r.seed);
    scale = r.scale;
    planet_scale = r.planet_scale;
    for (size_t i = 0; i < universe.size() && i < r.bodies.size(); i++) {
        planet &p = universe[i];
        const motion &m = r.bodies[i];
        p.x = m.x, p.y = m.y, p.vx = m.vx, p.vy = m.vy;
    }
    comet &a = g.aimer;
    a.x = r.aimer.x, a.y = r.aimer.y, a.vx = r.aimer.vx, a.vy = r.aimer.vy;
    a.angle = r.aimer_angle;
    a.speed = r.aimer_speed;
    a.escaped = false;
    a.shown.reset();
    a.shown_arrow.reset();
    g.fire_delay = r.fire_delay;
    g.comets.clear();
    g.comets_left = COMETS_PER_GAME;
    g.played = true;
    g.paused = false;
    control_set before{r.before};
    g.pause_held = before.held(PAUSE);
    set_sound_switch({r.sound_on, before.held(SOUND_SWITCH)});
    g.scores.reset();
    g.messages.reset();
    g.recording_games = false;
    g.under_way.reset();
    g.replaying = true;
    g.over = false;
    blit(g.background, g.buffer, 0, 0, 0, 0, g.buffer->w, g.buffer->h);
}

bool playback::matched(const recording &r) const {
    return !stopped && frames == r.frames && drifted == 0 && finished == (r.end == FINISHED) &&
           score == r.score && hits == r.hits && digest == r.digest;
}

std::string playback::said(const std::string &file, const recording &r) const {
    std::string of = file + ": ";
    if (stopped)
        return of + "stopped at frame " + std::to_string(frames) + " of " +
               std::to_string(r.frames) + ", with a score of " + std::to_string(score) + " so far";
    std::string came =
        "score " + std::to_string(score) + " in " + std::to_string(frames) + " frames";
    if (matched(r))
        return of + came + ", as recorded";
    std::string why;
    if (drifted)
        why = ": the game drifted from the recording between frames " + std::to_string(agreed) +
              " and " + std::to_string(drifted);
    else if (finished != (r.end == FINISHED))
        why = finished ? ": the game was finished by Enter, where the recording was not"
                       : ": the game was not finished by Enter, where the recording was";
    else if (digest != r.digest)
        why = ": the game's state at the end differs from the recording's";
    return of + came + ", but the recording ends with a score of " + std::to_string(r.score) +
           " in " + std::to_string(r.frames) + " frames" + why;
}

playback play_back(game &g, const recording &r, pacing pace, bool (*stop)(),
                   const std::string &caption) {
    restore(g, r);
    // Shown, every frame copies what it changed, all of it first; unshown, nothing is kept.
    changed.watch(pace == UNSHOWN ? nullptr : g.buffer);
    playback p;
    pacer clock;
    // Drawn over every frame, on the bottom rows between the corners.
    text_line caption_line;
    for (const control_run &run : r.runs)
        for (uint32_t i = 0; i < run.frames; i++) {
            if (g.over || (p.stopped = stop()))
                goto done;
            poll_gamepad();
            answer_switch_keys();
            frame(g, control_set{run.controls});
            p.frames++;
            if (!g.over && p.frames % CHECK_EVERY == 0 && !p.drifted &&
                static_cast<uint32_t>(state_digest(g)) !=
                    r.checkpoints[p.frames / CHECK_EVERY - 1]) {
                p.drifted = p.frames;
                p.agreed = p.frames - CHECK_EVERY;
            }
            if (!caption.empty())
                caption_line.display(g.buffer, g.buffer->w / 2, g.buffer->h - 16,
                                     makecol(255, 255, 255), caption, true);
            if (pace == PACED) {
                show_frame(clock);
            } else if (pace == UNPACED) {
                changed.copy(screen);
                flush_screen();
            }
        }
done:
    p.finished = g.over;
    p.score = g.scores.score;
    p.hits = g.scores.hits;
    p.digest = g.over ? g.end_digest : state_digest(g);
    return p;
}

namespace {

std::string points(int32_t score) {
    return std::to_string(score) + (score == 1 || score == -1 ? " point" : " points");
}

// A key (F11 and Alt+Enter switch the screen meanwhile, and are no key), a button, the
// keyboard gone to another window, or a request to end.
bool interrupted() {
    if (quit_requested() || away())
        return true;
    while (keypressed())
        if (!switch_key(readkey()))
            return true;
    return pad_pressed();
}

} // namespace

bool attraction(recording &r, std::string &caption) {
    std::string folder = recordings_folder();
    if (!folder.empty() && read_recording(folder + "/" + BEST_GAME, ZARVOK_VERSION, r).empty()) {
        caption = "Replay of the best game so far: " + points(r.score) + ". Press any key to play.";
        return true;
    }
    std::string ours(reinterpret_cast<const char *>(demo_recording), demo_recording_size);
    if (decode(ours, ZARVOK_VERSION, r).empty()) {
        caption =
            "Replay of a game by Zarvok's makers: " + points(r.score) + ". Press any key to play.";
        return true;
    }
    return false;
}

void wait_at_title(game &live, void (*title)()) {
    while (!wait_for_key_within(ATTRACT_AFTER) && !quit_requested()) {
        recording r;
        std::string caption;
        if (away() || !attraction(r, caption))
            continue;
        const std::vector<planet> bodies = universe;
        const double view = scale, bodies_view = planet_scale;
        const random_source numbers = game_random;
        const sound_switch sound = sound_switch_now();
        {
            game shown(live.background, live.buffer);
            silence(true);
            play_back(shown, r, PACED, interrupted, caption);
            silence(false);
        }
        universe = bodies;
        scale = view;
        planet_scale = bodies_view;
        game_random = numbers;
        set_sound_switch(sound);
        // Before the first frame the buffer is the starfield, as the playback found it.
        blit(live.background, live.buffer, 0, 0, 0, 0, live.buffer->w, live.buffer->h);
        changed.watch(nullptr);
        // The player who pressed a key is at the game: the desktop's request to pause goes.
        take_pause_request();
        title();
    }
}
