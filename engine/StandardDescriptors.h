#pragma once

namespace engine {

/**
 * Makes sure that descriptors 0, 1 and 2 are open, each one that is closed opened on /dev/null for
 * reading only: a file the program opens later would otherwise take its number, and what is written
 * to standard output or standard error would go into that file. Writing to one opened here fails as
 * writing to a closed one does (EBADF), so that a printed search can tell that its results went
 * nowhere. A descriptor that cannot be opened stays closed. Called first thing at start-up.
 */
void openStandardDescriptors();

} // namespace engine
