#include "StandardDescriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace engine {

void openStandardDescriptors()
{
    for (int standard = 0; standard <= 2; ++standard) {
        // An open takes the lowest free number, which is this one while those below it are open. Not
        // closed on exec, so that a program started from here finds it taken as well.
        if (fcntl(standard, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDONLY) != standard) {
            return;
        }
    }
}

} // namespace engine
