// trash_bench moves files of one name to the trash, one after another, as a user trashing the same
// name from many folders would, and times each batch: the time a batch takes shows whether choosing
// a free name in the trash grows with how many of that name are already there.
//
// usage: trash_bench [--files N] [--batch B] [--name NAME] DEST
//   DEST, an empty or missing folder, holds the folder the files are made in and the trash
//   ($XDG_DATA_HOME is set to DEST/data for the run). Prints one line per batch:
//   batch=K trashed=T seconds=S

#include "engine/FileChanges.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "trash_bench: %s\nusage: trash_bench [--files N] [--batch B] [--name NAME] DEST\n",
                 message.c_str());
    std::exit(1);
}

bool makeFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 && close(fd) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    long files = 10000;
    long batch = 1000;
    std::string name = "a.txt";
    std::string dest;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if ((argument == "--files" || argument == "--batch" || argument == "--name") && index + 1 < argc) {
            const std::string value = argv[++index];
            if (argument == "--name") {
                name = value;
            } else {
                const long number = std::strtol(value.c_str(), nullptr, 10);
                if (number <= 0) {
                    fail(argument + " takes a number above 0");
                }
                (argument == "--files" ? files : batch) = number;
            }
        } else if (dest.empty() && !argument.starts_with('-')) {
            dest = argument;
        } else {
            fail("unknown argument " + argument);
        }
    }
    if (dest.empty() || dest.front() != '/') {
        fail("DEST must be an absolute path");
    }
    const std::string folder = dest + "/files";
    if ((mkdir(dest.c_str(), 0755) != 0 && errno != EEXIST) || mkdir(folder.c_str(), 0755) != 0) {
        fail("cannot make " + folder + ": " + std::strerror(errno));
    }
    setenv("XDG_DATA_HOME", (dest + "/data").c_str(), 1);
    const std::string path = folder + "/" + name;
    auto started = std::chrono::steady_clock::now();
    for (long trashed = 1; trashed <= files; ++trashed) {
        if (!makeFile(path)) {
            fail("cannot make " + path + ": " + std::strerror(errno));
        }
        if (const int error = engine::moveToTrash(path); error != 0) {
            fail("cannot trash " + path + ": " + std::strerror(error));
        }
        if (trashed % batch == 0 || trashed == files) {
            const auto now = std::chrono::steady_clock::now();
            std::printf("batch=%ld trashed=%ld seconds=%.3f\n", (trashed + batch - 1) / batch, trashed,
                        std::chrono::duration<double>(now - started).count());
            std::fflush(stdout);
            started = now;
        }
    }
    return 0;
}
