// Points, the score of the current game, the status box and the high-score table.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "score/highscores.h"
#include "view/text.h"

struct BITMAP;
class messenger;

const int COMETS_PER_GAME = 15;

class scorekeeper {
  public:
    BITMAP *background;
    BITMAP *buffer;
    messenger *messages;
    int points[10]; // per body, by index in the universe
    int score;      // of the current game; may be negative
    int hits;       // comets of the current game that hit a body
    int highscores[HIGHSCORES];
    std::vector<int> unsaved; // scores entered since the table was last saved
    bool kept; // false: the file is never written (it could not be read, or there is no home)
    std::string problem; // why the file could not be read, or the last save failed; empty if not
    std::string damage;  // what reading the file skipped; empty if nothing
    std::vector<std::string> told; // the notices said on standard error
    // Held while the table or `unsaved` changes or is saved, since a lost X connection saves
    // them from another thread.
    std::mutex table_lock;
    text_line status[2]; // the status box's lines as drawn
    // Shows the congratulation for the score just entered at `place` and waits for a key: on
    // the screen, unless a run without one puts its own function here.
    void (*congratulation)(scorekeeper &keeper, int place);

    // Reads the high-score table from score_filename. A file that is there but cannot be read
    // leaves a table of zeros, which is never saved.
    scorekeeper(BITMAP *background, BITMAP *buffer, messenger *messages);
    // Says on standard error what reading the table found wrong: a file that could not be
    // read, items skipped. Once, when the game's objects are made.
    void report();
    // Accounts a comet's hit on body `index` and announces it.
    void hit(int index);
    // Redraws the status box in the lower right corner of the buffer.
    void display();
    void reset();
    // Offers the finished game's score to the table; when it gets in, the table is saved, then
    // a congratulation screen waits for a key. True if it got in.
    bool check();
    // The final table on the screen, a key wait, then the table is saved: false if that failed.
    // Scores that an earlier save could not keep are tried first, before the table shows.
    bool high();
    // Saves the scores entered since the last save into the file, with what other games saved
    // meanwhile. False if that failed; it says why on standard error, once for each reason. A
    // second signal does not cut it short.
    bool save();
    // Says the notice on standard error, unless `once` and it was said before.
    void tell(const std::string &notice, bool once = true);

    // Enters the score into the table, to be saved, if it beats the last entry: its place
    // counted from 0, or -1 if it does not get in.
    int enter();
    // The screens of check() and high(), drawn on any bitmap of the screen's size, each with
    // a line under it that says why the table is not kept or could not be saved, if it is so.
    void congratulate(BITMAP *dest, int place);
    void show_table(BITMAP *dest);
    // That line: empty while the table is kept and saved.
    std::string trouble() const;
    void tell_trouble(BITMAP *dest, int y);
};

// How far below a screen's last line the line of trouble stands.
const int TROUBLE_BELOW = 20;
