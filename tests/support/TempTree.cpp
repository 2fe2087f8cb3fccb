#include "TempTree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

TempTree::TempTree()
{
    std::string pattern = (fs::temp_directory_path() / "vastro-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_root = buffer.data();
}

TempTree::~TempTree()
{
    std::error_code error;
    // Folders a test made unreadable must be opened again before they can be removed.
    for (auto it =
             fs::recursive_directory_iterator(m_root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    fs::remove_all(m_root, error);
}

std::string TempTree::path(std::string_view relative) const
{
    return relative.empty() ? m_root : m_root + "/" + std::string(relative);
}

TempTree& TempTree::folder(std::string_view relative)
{
    fs::create_directories(path(relative));
    return *this;
}

TempTree& TempTree::file(std::string_view relative)
{
    const fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    std::ofstream(target).flush();
    return *this;
}

TempTree& TempTree::link(std::string_view target, std::string_view relative)
{
    const fs::path where = path(relative);
    fs::create_directories(where.parent_path());
    if (symlink(std::string(target).c_str(), where.c_str()) != 0) {
        throw std::runtime_error("cannot make link " + where.string());
    }
    return *this;
}

TempTree& TempTree::fifo(std::string_view relative)
{
    const fs::path where = path(relative);
    fs::create_directories(where.parent_path());
    if (mkfifo(where.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make fifo " + where.string());
    }
    return *this;
}

} // namespace testing_support
