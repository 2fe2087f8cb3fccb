#include "TempTree.h"
#include "ThreadExitDestructors.h"
#include "engine/EngineThread.h"
#include "engine/ListingSource.h"
#include "engine/PathSyntax.h"
#include "engine/PosixFolderReader.h"
#include "engine/ReadAhead.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <map>
#include <string>

namespace {

using testing_support::TempTree;
using testing_support::threadExitDestructorsRegistered;

// Reads every folder from start down in the walk's order, last subfolder first, and notes each one's
// files in the order listed.
void walk(engine::ListingSource& source, const std::string& start, std::map<std::string, std::string>& files)
{
    engine::ReadError error;
    const engine::SharedListing listing = source.read(start, error);
    ASSERT_TRUE(listing) << start << ": " << error.errnum;
    std::string& listed = files[start];
    for (auto entry = listing->entries.rbegin(); entry != listing->entries.rend(); ++entry) {
        const std::string name(listing->nameOf(*entry));
        if (entry->kind == engine::EntryKind::Folder) {
            walk(source, engine::childPath(start, name), files);
        } else {
            listed.insert(0, name + " ");
        }
    }
}

// The engine's threads kept the buffers they read and sort folders in as thread_local objects, and
// under a small address-space limit the C library, with no memory to note their destructors, ended
// the program.
TEST(EngineThreadsTest, TheEnginesThreadsReadFoldersRegisteringNoThreadDestructor)
{
    TempTree tree;
    std::map<std::string, std::string> expected;
    for (const std::string folder : {"", "a", "a/x", "a/y", "b", "c", "c/z"}) {
        const std::string inside = folder.empty() ? folder : folder + "/";
        tree.folder(folder).file(inside + "Zebra.txt").file(inside + "apple.c");
        expected[tree.path(folder)] = "apple.c Zebra.txt ";
    }
    const int before = threadExitDestructorsRegistered();
    {
        engine::PosixFolderReader reader;
        engine::ListingSource source(reader, {3, 0});
        // Outside a walk, on the engine's threads for the window's calls, then during one, on the
        // read-ahead's threads.
        std::map<std::string, std::string> unaided;
        walk(source, tree.path(), unaided);
        EXPECT_EQ(unaided, expected);
        const engine::ReadAhead readAhead(source, tree.path(), engine::WalkRule());
        std::map<std::string, std::string> aided;
        walk(source, tree.path(), aided);
        EXPECT_EQ(aided, expected);
    }
    EXPECT_EQ(threadExitDestructorsRegistered(), before);
}

// A process's threads all showed as "vastro" in ps and a debugger, so a stuck one could not be told from
// the rest.
TEST(EngineThreadsTest, AnEngineThreadCarriesItsName)
{
    std::array<char, 16> name{};
    engine::EngineThread("read-ahead-long", [&name] {
        pthread_getname_np(pthread_self(), name.data(), name.size());
    }).join();
    EXPECT_STREQ(name.data(), "read-ahead-long");
}

} // namespace
