// Every way the program ends: Escape, a signal (logging out, closing the terminal, Ctrl+C), the
// window's close button, a lost connection to the X server. Each saves the high-score table
// first. The requests to end themselves are input/requests.h's.
#pragma once

class scorekeeper;

// SIGTERM, SIGHUP and SIGINT ask the program to end with status 128 + the signal's number (a
// second one of the same kind ends it at once); a lost X connection saves the table and ends
// the program with status 1, however the loss shows (a write to the gone server included).
// Installed after the library's start-up, which sets handlers of
// its own.
void install_quit_handlers();

// The table that a lost X connection saves; nullptr while there is none.
void save_on_lost_display(scorekeeper *keeper);
