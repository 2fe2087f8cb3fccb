#pragma once

#include "FolderReader.h"

namespace fslists {

/** Reads folders with readdir, taking the entry type it gives and asking stat only where it must. */
class PosixFolderReader : public FolderReader {
public:
    SharedListing read(const std::string& path, ReadError& error) override;
    std::optional<FolderStamp> stamp(const std::string& path) override;
};

} // namespace fslists
