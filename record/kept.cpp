#include "record/kept.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "files/files.h"

const char LAST_GAME[] = "last-game.zvr";
const char BEST_GAME[] = "best-game.zvr";

namespace {

// Recordings are the player's to share: readable by others where the folder lets them.
const mode_t RECORDING_MODE = 0644;

// A best game that another game replaces at the same moment is read again, this many times.
const int BEST_TRIES = 5;

std::string in_folder(const char *name) {
    std::string folder = recordings_folder();
    return folder.empty() ? "" : folder + "/" + name;
}

// Whether the bytes of the best game kept, if any, hold a worse game than `r`, or none this
// version can play.
bool beats(const recording &r, const std::optional<std::string> &best) {
    recording kept;
    return !best || !decode(*best, r.version, kept).empty() || r.score > kept.score;
}

std::string keep_best(const recording &r, const std::string &bytes) {
    std::string path = in_folder(BEST_GAME);
    for (int i = 0; i < BEST_TRIES; i++) {
        std::optional<std::string> best;
        std::string why = read_file(path, LONGEST_RECORDING + 1, best);
        if (!why.empty() || !beats(r, best))
            return why;
        bool changed = false;
        why = replace_unchanged(path, bytes, best, LONGEST_RECORDING + 1, changed);
        if (!changed)
            return why;
    }
    return path + ": replaced by other games all the while";
}

// The keeping thread and the games handed over to it. It ends once it has kept them all and is
// asked to stop.
std::mutex queue_lock;
std::condition_variable queue_changed;
std::deque<recording> waiting;
bool stopping = false;
bool said = false; // a failure was said
std::thread keeper;

void keep_waiting() {
    std::unique_lock<std::mutex> hold(queue_lock);
    for (;;) {
        queue_changed.wait(hold, [] { return !waiting.empty() || stopping; });
        if (waiting.empty())
            return;
        recording r = std::move(waiting.front());
        waiting.pop_front();
        hold.unlock();
        std::string why = keep_recording(r);
        hold.lock();
        if (!why.empty() && !said) {
            std::fprintf(stderr, "zarvok: the recordings of games are not kept: %s\n", why.c_str());
            said = true;
        }
    }
}

} // namespace

std::string recordings_folder() {
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/zarvok";
    std::string home = home_directory();
    return home.empty() ? "" : home + "/.local/share/zarvok";
}

std::string read_recording(const std::string &path, const std::string &version, recording &r) {
    std::optional<std::string> bytes;
    std::string why = read_file(path, LONGEST_RECORDING + 1, bytes);
    if (!why.empty())
        return why;
    if (!bytes)
        return path + ": no such file";
    why = decode(*bytes, version, r);
    return why.empty() ? "" : path + ": " + why;
}

std::string keep_recording(const recording &r) {
    std::string last = in_folder(LAST_GAME);
    if (last.empty())
        return "there is no home directory to keep them in";
    std::string bytes = encode(r);
    std::string why = make_folders(last);
    if (why.empty())
        why = replace_file(last, bytes, RECORDING_MODE);
    if (why.empty() && r.end == FINISHED)
        why = keep_best(r, bytes);
    return why;
}

void keep_later(recording r) {
    std::lock_guard<std::mutex> hold(queue_lock);
    waiting.push_back(std::move(r));
    if (!keeper.joinable()) {
        stopping = false;
        keeper = std::thread(keep_waiting);
    }
    queue_changed.notify_all();
}

void finish_keeping() {
    {
        std::lock_guard<std::mutex> hold(queue_lock);
        stopping = true;
        queue_changed.notify_all();
    }
    if (keeper.joinable())
        keeper.join();
}
