// Every way the program ends: Escape, a signal (logging out, closing the terminal, Ctrl+C), the
// window's close button, a lost connection to the X server. Each saves the high-score table
// first.
#pragma once

class scorekeeper;

// Asks the program to end with this exit status: the frame loop and the key waits see the
// request and end, the table is saved and the screen mode restored. The first request counts.
// Safe in a signal handler and from any thread, the library's own included.
void request_quit(int status);
bool quit_requested();
// The exit status asked for; 0 while none was.
int quit_status();

// SIGTERM, SIGHUP and SIGINT ask the program to end with status 128 + the signal's number (a
// second one of the same kind ends it at once); a lost X connection saves the table and ends
// the program with status 1, however the loss shows (a write to the gone server included).
// Installed after the library's start-up, which sets handlers of
// its own.
void install_quit_handlers();

// The table that a lost X connection saves; nullptr while there is none.
void save_on_lost_display(scorekeeper *keeper);

enum key_wait {
    ANY_KEY,  // a key pressed before the wait answers it
    FRESH_KEY // the screen stays a second, then keys pressed so far are dropped
};

// Waits for a key press and takes it from the queue, or for a request to end: true if a key
// ended the wait. It sleeps between looks at the queue, so waiting costs no processor time.
bool wait_for_key(key_wait which);
