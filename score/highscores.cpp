#include "score/highscores.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

char score_filename[255];

void set_score_filename() {
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd *account = getpwuid(getuid());
        home = account && account->pw_dir && account->pw_dir[0] == '/' ? account->pw_dir : nullptr;
    }
    int length =
        home ? std::snprintf(score_filename, sizeof score_filename, "%s/%s", home, ".zarvok_score")
             : -1;
    // A cut-off path would name some other file.
    if (length < 0 || length >= static_cast<int>(sizeof score_filename))
        score_filename[0] = '\0';
}

namespace {

// Reads the next decimal integer as "%d" would, but an item that is not an integer or does
// not fit an int ends the reading instead of giving an undefined value.
bool read_int(FILE *f, int &value) {
    int c;
    do
        c = std::getc(f);
    while (c != EOF && std::isspace(c));
    bool negative = c == '-';
    if (c == '-' || c == '+')
        c = std::getc(f);
    if (c == EOF || !std::isdigit(c))
        return false;
    long long v = 0;
    for (; c != EOF && std::isdigit(c); c = std::getc(f)) {
        v = v * 10 + (c - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    std::ungetc(c, f);
    v = negative ? -v : v;
    if (v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

void read_highscores(const char *path, int table[HIGHSCORES]) {
    for (int i = 0; i < HIGHSCORES; i++)
        table[i] = 0;
    FILE *f = path[0] ? std::fopen(path, "r") : nullptr;
    if (!f)
        return;
    for (int i = 0; i < HIGHSCORES && read_int(f, table[i]); i++) {
    }
    std::fclose(f);
}

bool write_highscores(const char *path, const int table[HIGHSCORES]) {
    if (!path[0])
        return false;
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return false;
    // A new file is private to the player; a replaced one keeps its permissions.
    struct stat old;
    if (stat(path, &old) == 0)
        fchmod(fd, old.st_mode & 07777);
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = true;
    for (int i = 0; i < HIGHSCORES; i++)
        ok = ok && std::fprintf(f, "%d\n", table[i]) > 0;
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}
