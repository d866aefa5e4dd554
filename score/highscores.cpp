#include "score/highscores.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <unistd.h>

#include "files/files.h"

std::string score_filename;

void set_score_filename() {
    std::string home = home_directory();
    score_filename = home.empty() ? "" : home + "/.zarvok_score";
}

int enter_score(int table[HIGHSCORES], int score) {
    if (score <= table[HIGHSCORES - 1])
        return -1;
    int i = HIGHSCORES - 2;
    for (; i >= 0 && table[i] < score; i--)
        table[i + 1] = table[i];
    table[i + 1] = score;
    return i + 1;
}

namespace {

// How many times a save reads the file again, when other games replace it while it saves,
// before it gives up.
const int ROUNDS = 20;

// White space as "%d" skips it, whatever the locale.
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// An item as "%d" reads it, when all of it is an integer that fits an int.
bool score_of(const char *begin, const char *end, int &value) {
    bool negative = *begin == '-';
    if (*begin == '-' || *begin == '+')
        begin++;
    if (begin == end)
        return false;
    long long v = 0;
    for (; begin < end; begin++) {
        if (*begin < '0' || *begin > '9')
            return false;
        v = v * 10 + (*begin - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

// What reading skipped, as the player hears it, and what became of the file as it was.
std::string damage_of(const std::string &path, int skipped, bool beyond) {
    if (!skipped && !beyond)
        return "";
    std::string what;
    if (skipped)
        what = std::to_string(skipped) +
               (skipped == 1 ? " item that is not a score" : " items that are not scores");
    if (skipped && beyond)
        what += " and ";
    if (beyond)
        what += "what does not fit in a table";
    return path + ": skipped " + what;
}

std::string kept_as_bad(const std::string &path) {
    return "; the file as it was is kept as " + path + ".bad";
}

const std::string NO_HOME = "there is no home directory to keep it in";

// The table that the text of a file gives (at most LONGEST_FILE + 1 bytes of it: one more
// than is read tells whether the file goes on), and what it skipped; see read_highscores.
std::string table_of(const std::string &path, const std::string &text, int table[HIGHSCORES]) {
    std::fill(table, table + HIGHSCORES, 0);
    size_t length = text.size();
    bool beyond = length > LONGEST_FILE;
    if (beyond) {
        // An item cut at the end of what is read is beyond it.
        bool cut = !is_space(text[LONGEST_FILE]);
        length = LONGEST_FILE;
        while (cut && length > 0 && !is_space(text[length - 1]))
            length--;
    }
    int entries = 0, skipped = 0;
    for (size_t i = 0; i < length;) {
        if (is_space(text[i])) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < length && !is_space(text[end]))
            end++;
        if (entries == HIGHSCORES) {
            beyond = true;
            break;
        }
        if (score_of(&text[i], &text[end], table[entries]))
            entries++;
        else
            skipped++;
        i = end;
    }
    return damage_of(path, skipped, beyond);
}

std::string lines_of(const int table[HIGHSCORES]) {
    std::string text;
    for (int i = 0; i < HIGHSCORES; i++)
        text += std::to_string(table[i]) + "\n";
    return text;
}

} // namespace

std::string read_highscores(const std::string &path, int table[HIGHSCORES], std::string &damage) {
    std::fill(table, table + HIGHSCORES, 0);
    damage.clear();
    if (path.empty())
        return "";
    std::optional<std::string> text;
    std::string problem = read_file(path, LONGEST_FILE + 1, text);
    if (problem.empty() && text) {
        damage = table_of(path, *text, table);
        if (!damage.empty())
            damage += kept_as_bad(path);
    }
    return problem;
}

std::string write_highscores(const std::string &path, const int table[HIGHSCORES]) {
    return path.empty() ? NO_HOME : replace_file(path, lines_of(table));
}

std::string save_highscores(const std::string &path, int table[HIGHSCORES],
                            std::vector<int> &unsaved, std::vector<std::string> &notices) {
    if (path.empty())
        return NO_HOME;
    std::string unlocked;
    int lock = take_lock(path + ".lock", unsaved.empty() ? 0 : LOCK_SECONDS, unlocked);
    // Nothing of this game's is left to save, and the game that holds the lock is saving.
    if (lock < 0 && errno == EWOULDBLOCK && unsaved.empty())
        return "";
    int now[HIGHSCORES];
    std::string problem, damage, not_kept;
    bool saved = false;
    // Without the lock, or past its wait, another game may replace the file meanwhile: the new
    // table takes the file's place only over the file it was made from, and is made again from
    // the file as it is then if it is no longer there.
    for (int round = 0; round < ROUNDS && problem.empty() && !saved; round++) {
        std::optional<std::string> text;
        problem = read_file(path, LONGEST_FILE + 1, text);
        if (!problem.empty())
            break;
        std::fill(now, now + HIGHSCORES, 0);
        damage = text ? table_of(path, *text, now) : "";
        // The damaged file as it was stays beside the new one; where it cannot, the scores are
        // saved all the same.
        if (!damage.empty())
            not_kept = keep_copy(path, path + ".bad");
        for (int score : unsaved)
            enter_score(now, score);
        bool changed = false;
        problem = replace_unchanged(path, lines_of(now), text, LONGEST_FILE + 1, changed);
        saved = problem.empty() && !changed;
    }
    if (lock >= 0)
        close(lock); // and with it the lock
    if (!problem.empty())
        return problem;
    if (!saved)
        return path + ": replaced by other programs at every attempt to save it";
    if (!damage.empty())
        notices.push_back(damage + (not_kept.empty()
                                        ? kept_as_bad(path)
                                        : "; the file as it was could not be kept: " + not_kept));
    if (!unlocked.empty())
        notices.push_back("the high scores were saved without their lock: " + unlocked);
    std::copy(now, now + HIGHSCORES, table);
    unsaved.clear();
    return "";
}
