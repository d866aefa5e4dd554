#include "score/highscores.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string score_filename;

void set_score_filename() {
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd *account = getpwuid(getuid());
        home = account && account->pw_dir && account->pw_dir[0] == '/' ? account->pw_dir : nullptr;
    }
    score_filename = home ? std::string(home) + "/.zarvok_score" : "";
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

bool failed(std::string &problem, const std::string &path, int error) {
    problem = path + ": " + std::strerror(error);
    return false;
}

bool no_home(std::string &problem) {
    problem = "there is no home directory to keep it in";
    return false;
}

bool not_regular(std::string &problem, const std::string &path) {
    problem = path + ": not a regular file";
    return false;
}

std::string directory_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename in the directory last through a power cut.
void sync_directory(const std::string &path) {
    int dir = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

} // namespace

bool read_highscores(const std::string &path, int table[HIGHSCORES], std::string &problem) {
    std::fill(table, table + HIGHSCORES, 0);
    // A FIFO would block the opening until some writer came along.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || failed(problem, path, errno); // no file: no table yet
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return failed(problem, path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return not_regular(problem, path);
    }
    FILE *f = fdopen(fd, "r");
    if (!f) {
        int error = errno;
        close(fd);
        return failed(problem, path, error);
    }
    for (int i = 0; i < HIGHSCORES && read_int(f, table[i]); i++) {
    }
    int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (!error)
        return true;
    std::fill(table, table + HIGHSCORES, 0);
    return failed(problem, path, error);
}

bool write_highscores(const std::string &path, const int table[HIGHSCORES], std::string &problem) {
    if (path.empty())
        return no_home(problem);
    mode_t mode = 0600;
    struct stat old;
    if (lstat(path.c_str(), &old) == 0) {
        if (S_ISREG(old.st_mode))
            mode = old.st_mode & 0777;
        else if (!S_ISLNK(old.st_mode))
            return not_regular(problem, path);
    } else if (errno != ENOENT) {
        return failed(problem, path, errno);
    }
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return failed(problem, path, errno);
    int error = 0;
    auto check = [&error](bool done) {
        if (!done && !error)
            error = errno ? errno : EIO;
        return !error;
    };
    check(fchmod(fd, mode) == 0);
    FILE *f = fdopen(fd, "w");
    if (!f) {
        check(false);
        close(fd);
    } else {
        for (int i = 0; i < HIGHSCORES && check(std::fprintf(f, "%d\n", table[i]) > 0); i++) {
        }
        check(std::fflush(f) == 0);
        // On the disk before it takes the old file's place: a crash must never leave the name
        // on a file whose contents were not written yet.
        if (!error)
            check(fsync(fileno(f)) == 0);
        check(std::fclose(f) == 0);
    }
    if (!error)
        check(std::rename(temporary.c_str(), path.c_str()) == 0);
    if (error) {
        unlink(temporary.c_str());
        return failed(problem, path, error);
    }
    sync_directory(path);
    return true;
}

bool save_highscores(const std::string &path, int table[HIGHSCORES], std::vector<int> &unsaved,
                     std::string &problem) {
    if (path.empty())
        return no_home(problem);
    // The lock is taken on the directory, which a save leaves in place: a lock on the file
    // would go with the file that the rename replaces.
    std::string directory = directory_of(path);
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failed(problem, directory, errno);
    if (flock(dir, LOCK_EX) != 0) {
        int error = errno;
        close(dir);
        return failed(problem, directory, error);
    }
    int now[HIGHSCORES];
    bool saved = read_highscores(path, now, problem);
    if (saved) {
        for (int score : unsaved)
            enter_score(now, score);
        saved = write_highscores(path, now, problem);
    }
    close(dir); // and with it the lock
    if (saved) {
        std::copy(now, now + HIGHSCORES, table);
        unsaved.clear();
    }
    return saved;
}
