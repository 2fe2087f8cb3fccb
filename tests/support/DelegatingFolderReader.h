#pragma once

#include "engine/PosixFolderReader.h"

#include <string>

namespace testing_support {

/**
 * Reads folders for real, and is what the tests' special readers build on: each overrides read or
 * stamp to fail, swap, slow down, hold or stick where a test says, and hands every other call here.
 */
class DelegatingFolderReader : public engine::FolderReader {
public:
    explicit DelegatingFolderReader(engine::OpenMethod method = engine::OpenMethod::Openat2IfThere)
        : m_real(engine::PosixFolderReader::mostNameBytesAddressable, method)
    {
    }

    engine::SharedListing read(const std::string& path, engine::ReadError& error) override
    {
        return m_real.read(path, error);
    }
    std::optional<engine::FolderStamp> stamp(const std::string& path) override { return m_real.stamp(path); }
    bool linksLeadAsListed(const std::string& path, const engine::SharedListing& listing) override
    {
        return m_real.linksLeadAsListed(path, listing);
    }
    void letGoOfKept() override { m_real.letGoOfKept(); }

private:
    engine::PosixFolderReader m_real;
};

} // namespace testing_support
