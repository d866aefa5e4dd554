/*
 * Makes one temporary folder per process at the first call and returns the same path from then on;
 * a process that cannot make it exits.
 */
#include "tests/fuzz/scratch.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folder;

void remove_folder() {
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                unlink((folder + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(folder.c_str());
}

} // namespace

const std::string &scratch_folder() {
    if (folder.empty()) {
        struct stat s;
        const char *tmp = std::getenv("TMPDIR");
        // A TMPDIR that is set and not empty comes first, then /dev/shm if it exists, then /tmp.
        std::string base = tmp && tmp[0] ? tmp : stat("/dev/shm", &s) == 0 ? "/dev/shm" : "/tmp";
        std::string name = base + "/zarvok-fuzz-XXXXXX";
        if (!mkdtemp(&name[0])) {
            std::perror(name.c_str());
            std::exit(1);
        }
        folder = name;
        std::atexit(remove_folder);
    }
    return folder;
}
