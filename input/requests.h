// Requests to end the program, from the player or the desktop: Escape's screen, a signal, the
// window's close button. The frame loop and the key waits see a request and end; the program
// then saves the high-score table and restores the screen mode. And the desktop's request to
// pause, when the game's window loses the keyboard.
#pragma once

// Asks the program to end with this exit status. The first request counts. Safe in a signal
// handler and from any thread, the library's own included.
void request_quit(int status);
bool quit_requested();
// The exit status asked for; 0 while none was.
int quit_status();

// Ends the program by the signal's own action, as a player who sends it again means: at once,
// or, while work that must not be cut short runs (see `uninterrupted`), as soon as that is
// done. Safe in a signal handler and from any thread.
void end_at_once(int signal);

// Lives while work runs that must not be cut short, such as saving the high-score table: an end
// at once waits until every such work is done.
class uninterrupted {
  public:
    uninterrupted();
    ~uninterrupted();
    uninterrupted(const uninterrupted &) = delete;
    uninterrupted &operator=(const uninterrupted &) = delete;
};

// Asks the game to pause, as the desktop does when the game's window loses the keyboard. Safe
// from any thread, the library's own included.
void request_pause();
// True if the game was asked to pause since the last call: each request is taken once.
bool take_pause_request();

// Whether the game's window is without the keyboard, as the desktop last said (not until it
// says so). Safe from any thread.
void note_away(bool away);
bool away();
