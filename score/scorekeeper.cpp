#include "score/scorekeeper.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <string>

#include "files/files.h"
#include "input/requests.h"
#include "input/wait.h"
#include "score/messenger.h"
#include "sim/planet.h"
#include "sound/sound.h"
#include "view/changes.h"
#include "view/draw.h"
#include "view/picture.h"
#include "view/view.h"

namespace {

void on_screen(scorekeeper &keeper, int place) {
    keeper.congratulate(still, place);
    show_still();
    play_fanfare();
    wait_for_key(FRESH_KEY);
}

} // namespace

scorekeeper::scorekeeper(BITMAP *background, BITMAP *buffer, messenger *messages)
    : background(background), buffer(buffer),
      messages(messages), points{-1, 1, 2, 10, 5, 3, 5, 7, 9, 11}, score(0), hits(0),
      congratulation(on_screen) {
    problem = read_highscores(score_filename, highscores, damage);
    // Both conditions matter: with an empty path nothing was read, and after a failed read the
    // zeros in the table must not replace the file.
    kept = problem.empty() && !score_filename.empty();
}

void scorekeeper::report() {
    if (!problem.empty())
        tell("the high scores are not kept: " + problem);
    if (!damage.empty())
        tell(damage);
}

void scorekeeper::hit(int index) {
    hits += 1;
    // The index must be 0 to 9; body 0 costs a point, so a first hit there gives a score of -1.
    score += points[index];
    char text[160];
    if (index == EARTH)
        std::snprintf(text, sizeof text,
                      "Comet hit EARTH! You taught that nasty Earthlings a lesson. Score: %d",
                      score);
    else
        std::snprintf(text, sizeof text, "Comet hit %s. Score: %d", universe[index].name.c_str(),
                      score);
    messages->message(text);
}

void scorekeeper::display() {
    const int left = WORLD_WIDTH - 140, top = WORLD_HEIGHT - 40;
    const int yellow = makecol(255, 255, 0);
    copy_area(background, buffer, {left, top, left + 140, top + 40});
    status[0].display(buffer, left, top, yellow, "Score : " + std::to_string(score));
    // Counts hits, not launches: after 4 hits it shows 11, even with more comets in flight.
    status[1].display(buffer, left, top + 10, yellow,
                      "Comets to go : " + std::to_string(COMETS_PER_GAME - hits));
}

void scorekeeper::reset() {
    score = 0;
    hits = 0;
}

int scorekeeper::enter() {
    std::lock_guard<std::mutex> hold(table_lock);
    int place = enter_score(highscores, score);
    if (place >= 0)
        unsaved.push_back(score);
    return place;
}

std::string scorekeeper::trouble() const {
    if (problem.empty())
        return "";
    // The home is ~ on the screen: a long path would run past its edges.
    std::string home = home_directory(), why = problem;
    if (!home.empty() && home != "/" && why.compare(0, home.size() + 1, home + "/") == 0)
        why = "~" + why.substr(home.size());
    return (kept ? "The high scores could not be saved: " : "The high scores are not kept: ") + why;
}

void scorekeeper::tell_trouble(BITMAP *dest, int y) {
    std::string line = trouble();
    if (!line.empty())
        textout_centre_ex(dest, font, line.c_str(), dest->w / 2, y, makecol(255, 0, 0), 0);
}

void scorekeeper::congratulate(BITMAP *dest, int place) {
    blit(background, dest, 0, 0, 0, 0, dest->w, dest->h);
    textprintf_centre(dest, font, dest->w / 2, dest->h / 3, makecol(255, 255, 0),
                      "You achieved a highscore of %d, placed %d. Congratulations.", score, place);
    tell_trouble(dest, dest->h / 3 + TROUBLE_BELOW);
}

bool scorekeeper::check() {
    // enter() has released table_lock by the time it returns; save() takes the same mutex, which
    // cannot be locked twice by one thread.
    int place = enter();
    if (place < 0)
        return false;
    // Saved before it is shown: however the program ends meanwhile, the score is in the file.
    save();
    congratulation(*this, place);
    // It took the screen's place, which the next frame's copy must take back whole.
    changed.all();
    return true;
}

void scorekeeper::show_table(BITMAP *dest) {
    clear_bitmap(dest);
    textprintf_centre(dest, font, dest->w / 2, 10, makecol(200, 200, 0), "Highscores:");
    for (int i = 0; i < HIGHSCORES; i++)
        textprintf_centre(dest, font, dest->w / 2, 30 + 10 * i,
                          makecol(255 - 5 * i, 255 - 5 * i, 0), "%d", highscores[i]);
    tell_trouble(dest, 30 + 10 * (HIGHSCORES - 1) + TROUBLE_BELOW);
}

bool scorekeeper::high() {
    // Scores that a save could not keep before are tried again first, so that the table
    // says whether they are kept now.
    if (!unsaved.empty())
        save();
    show_table(still);
    show_still();
    play_farewell();
    wait_for_key(FRESH_KEY);
    return save();
}

bool scorekeeper::save() {
    // Declared before the lock, so it is destroyed after the lock is released.
    uninterrupted whole;
    std::lock_guard<std::mutex> hold(table_lock);
    if (!kept)
        return true;
    std::vector<std::string> notices;
    std::string why = save_highscores(score_filename, highscores, unsaved, notices);
    // A failure with the same reason as the last one is not repeated; a successful save empties
    // `problem`, so the reason is told again if it returns.
    if (!why.empty() && why != problem)
        tell("the high scores could not be saved: " + why, false);
    problem = why;
    for (const std::string &notice : notices)
        tell(notice);
    return why.empty();
}

void scorekeeper::tell(const std::string &notice, bool once) {
    if (once && std::find(told.begin(), told.end(), notice) != told.end())
        return;
    std::fprintf(stderr, "zarvok: %s\n", notice.c_str());
    told.push_back(notice);
}
