// Points, the score of the current game, the status box and the high-score table.
#pragma once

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
    text_line status[2]; // the status box's lines as drawn
    // Shows the congratulation for the score just entered at `place` and waits for a key: on
    // the screen, unless a run without one puts its own function here.
    void (*congratulation)(scorekeeper &keeper, int place);

    // Reads the high-score table from score_filename.
    scorekeeper(BITMAP *background, BITMAP *buffer, messenger *messages);
    // Accounts a comet's hit on body `index` and announces it.
    void hit(int index);
    // Redraws the status box in the lower right corner of the buffer.
    void display();
    void reset();
    // Offers the finished game's score to the table, with a congratulation screen and a key
    // wait when it gets in.
    void check();
    // The final table on the screen, a key wait, then the table is saved.
    void high();

    // Enters the score into the table if it beats the last entry: its place counted from 0,
    // or -1 if it does not get in.
    int enter();
    // The screens of check() and high(), drawn on any bitmap of the screen's size.
    void congratulate(BITMAP *dest, int place);
    void show_table(BITMAP *dest);
};
