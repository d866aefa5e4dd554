// Every way the program ends: Escape, a signal (logging out, closing the terminal, Ctrl+C), the
// window's close button, a lost connection to the X server. Each saves the high-score table
// first. The requests to end themselves are input/requests.h's.
#pragma once

struct game;

// Holds SIGTERM, SIGHUP and SIGINT back until install_quit_handlers: the library's start-up
// sets handlers of its own for some, which cannot end the program cleanly so early, and its
// threads, started meanwhile, keep them held back for good. Before allegro_init.
void hold_quit_signals();

// SIGTERM, SIGHUP and SIGINT ask the program to end with status 128 + the signal's number. The
// same signal again within a second of the first is the same request (a closed terminal sends
// SIGHUP twice, `timeout` signals the game and its group); later, it ends the program at once,
// but never in the middle of saving the table: then as soon as the save is done. A lost X
// connection saves the table and ends the program with status 1, however the loss shows (a
// write to the gone server included). A save past the file-size limit fails and is reported
// rather than ending the program. Installed after the library's start-up, which sets handlers
// of its own; lets held-back signals in.
void install_quit_handlers();

// The game whose table a lost X connection saves, and then its recordings (the game under way
// ends there); nullptr while there is none.
void save_on_lost_display(game *playing);
