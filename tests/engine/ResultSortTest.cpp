#include "engine/ResultSort.h"

#include "engine/EngineThread.h"
#include "engine/NameOrder.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::ResultOrder;
using testing_support::TempTree;

// Found files as the result list holds them: paths, each cut into its folder and its name.
struct Found {
    explicit Found(std::vector<std::string> foundPaths)
        : paths(std::move(foundPaths))
    {
        for (const std::string& path : paths) {
            const std::size_t slash = path.rfind('/');
            files.push_back(engine::FoundFile{std::string_view(path).substr(0, slash + 1),
                                              std::string_view(path).substr(slash + 1)});
        }
    }

    // The paths in the order a sort by key gives them, and how many it found gone.
    std::vector<std::string> sorted(ResultOrder key, std::size_t* gone = nullptr,
                                    engine::KeptFacts* kept = nullptr) const
    {
        engine::ResultSort sort(files, key, kept);
        while (!sort.waitFor(std::chrono::milliseconds(10))) {
        }
        const engine::ResultSort::Outcome order = sort.take();
        if (gone != nullptr) {
            *gone = order.gone;
        }
        std::vector<std::string> inOrder;
        for (const std::uint32_t index : order.order) {
            inOrder.push_back(paths.at(index));
        }
        return inOrder;
    }

    std::vector<std::string> paths;
    std::vector<engine::FoundFile> files;
};

void writeFile(const std::string& path, std::size_t bytes, std::int64_t modifiedSeconds)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    const std::string content(bytes, 'x');
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const timespec times[2] = {{modifiedSeconds, 0}, {modifiedSeconds, 0}};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
}

TEST(ResultSortTest, NamesFoldersAndExtensionsSortAsTheListsCompareWithEqualKeysInTheOrderFound)
{
    // Names that differ only by case, bytes past ASCII, names without an extension, a folder whose
    // name begins another's, and a name found twice in two folders.
    const Found found({
        "/t/b/README",
        "/t/b/readme.TXT",
        "/t/a-z/x.txt",
        "/t/a/Readme.txt",
        "/t/a/\xC3\xA9t\xC3\xA9.md",
        "/t/a/deep/z.c",
        "/t/a/.hidden",
        "/t/a/Zeta.C",
        "/t/b/x.txt",
    });
    struct Case {
        ResultOrder key;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {ResultOrder::Walk, found.paths},
        {ResultOrder::Name,
         {"/t/a/.hidden", "/t/b/README", "/t/a/Readme.txt", "/t/b/readme.TXT", "/t/a-z/x.txt", "/t/b/x.txt",
          "/t/a/deep/z.c", "/t/a/Zeta.C", "/t/a/\xC3\xA9t\xC3\xA9.md"}},
        {ResultOrder::Folder,
         {"/t/a/.hidden", "/t/a/Readme.txt", "/t/a/Zeta.C", "/t/a/\xC3\xA9t\xC3\xA9.md", "/t/a/deep/z.c",
          "/t/a-z/x.txt", "/t/b/README", "/t/b/readme.TXT", "/t/b/x.txt"}},
        {ResultOrder::Extension,
         {"/t/a/.hidden", "/t/b/README", "/t/a/deep/z.c", "/t/a/Zeta.C", "/t/a/\xC3\xA9t\xC3\xA9.md",
          "/t/a/Readme.txt", "/t/b/readme.TXT", "/t/a-z/x.txt", "/t/b/x.txt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(found.sorted(c.key), c.expected) << "key " << static_cast<int>(c.key);
    }
}

TEST(ResultSortTest, SizesAndDatesSortByValueWithEqualOnesInTheOrderFoundAndFilesGoneLast)
{
    TempTree tree;
    tree.folder("sub");
    writeFile(tree.path("big"), 300, 1'000);
    writeFile(tree.path("sub/small"), 10, 3'000);
    writeFile(tree.path("sub/same1"), 100, 2'000);
    writeFile(tree.path("same2"), 100, 2'000);
    tree.link("sub/small", "link");
    tree.link("nowhere", "dangling");
    const Found found({tree.path("gone"), tree.path("big"), tree.path("sub/same1"), tree.path("same2"),
                       tree.path("sub/small"), tree.path("link"), tree.path("sub/gone too"),
                       tree.path("dangling")});
    std::size_t gone = 0;
    // A link sorts as what it leads to, a dangling one as itself.
    const std::vector<std::string> bySize = found.sorted(ResultOrder::Size, &gone);
    EXPECT_EQ(bySize,
              (std::vector<std::string>{tree.path("dangling"), tree.path("sub/small"), tree.path("link"),
                                        tree.path("sub/same1"), tree.path("same2"), tree.path("big"),
                                        tree.path("gone"), tree.path("sub/gone too")}));
    EXPECT_EQ(gone, 2U);
    const std::vector<std::string> byDate = found.sorted(ResultOrder::Modified, &gone);
    EXPECT_EQ(byDate[0], tree.path("big"));
    EXPECT_EQ(std::vector<std::string>(byDate.begin() + 1, byDate.begin() + 3),
              (std::vector<std::string>{tree.path("sub/same1"), tree.path("same2")}));
    EXPECT_EQ(std::vector<std::string>(byDate.begin() + 6, byDate.end()),
              (std::vector<std::string>{tree.path("gone"), tree.path("sub/gone too")}));
    EXPECT_EQ(gone, 2U);
}

// A date past what nanoseconds in 64 bits hold overflowed as it was worked out, and such a file
// sorted before every other.
TEST(ResultSortTest, FoundFoldersSortByTheirOwnNameHeadTheirFilesAndComeBeforeFilesBySize)
{
    TempTree tree;
    tree.folder("alpha").folder("mid.d");
    writeFile(tree.path("alpha/inner.txt"), 1, 4000);
    writeFile(tree.path("Beta.c"), 5, 1000);
    writeFile(tree.path("README"), 0, 500);
    writeFile(tree.path("zeta.txt"), 10, 3000);
    // The folders' dates are set once what they hold is made, which changes them.
    for (const auto& [folder, seconds] : {std::pair{"alpha", 2000}, std::pair{"mid.d", 5000}}) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, tree.path(folder).c_str(), times, 0), 0);
    }
    // As the result list holds them: a found folder is its path and "/".
    const std::string alpha = tree.path("alpha") + "/";
    const std::string inner = tree.path("alpha/inner.txt");
    const std::string mid = tree.path("mid.d") + "/";
    const std::string beta = tree.path("Beta.c");
    const std::string readme = tree.path("README");
    const std::string zeta = tree.path("zeta.txt");
    const Found found({inner, mid, alpha, beta, readme, zeta});

    const std::pair<ResultOrder, std::vector<std::string>> cases[] = {
        {ResultOrder::Name, {alpha, beta, inner, mid, readme, zeta}},
        {ResultOrder::Folder, {beta, readme, zeta, alpha, inner, mid}},
        {ResultOrder::Extension, {alpha, mid, readme, beta, inner, zeta}},
        {ResultOrder::Size, {mid, alpha, readme, inner, beta, zeta}},
        {ResultOrder::Modified, {readme, beta, alpha, zeta, inner, mid}},
    };
    for (const auto& [order, expected] : cases) {
        std::size_t gone = 0;
        EXPECT_EQ(found.sorted(order, &gone), expected) << static_cast<int>(order);
        EXPECT_EQ(gone, 0U) << static_cast<int>(order);
    }
}

TEST(ResultSortTest, DatesPastTheYear2262SortAfterEarlierOnes)
{
    TempTree tree;
    constexpr std::int64_t year2100 = 4'102'444'800;
    constexpr std::int64_t year2400 = 13'569'465'600;
    writeFile(tree.path("2400"), 1, year2400);
    writeFile(tree.path("2100"), 1, year2100);
    writeFile(tree.path("1970"), 1, 0);
    struct stat written {};
    if (stat(tree.path("2400").c_str(), &written) != 0 || written.st_mtim.tv_sec != year2400) {
        GTEST_SKIP() << "this file system does not keep dates past 2262";
    }
    const Found found({tree.path("2400"), tree.path("2100"), tree.path("1970")});
    EXPECT_EQ(found.sorted(ResultOrder::Modified),
              (std::vector<std::string>{tree.path("1970"), tree.path("2100"), tree.path("2400")}));
}

// Reference orders, one comparison at a time, for what a sort in slices and ranks must give.
std::string folded(std::string_view text, bool slashFirst)
{
    std::string out;
    for (const char byte : text) {
        // "/" weighs least in a folder's path, so that a folder comes right before those within it.
        out.push_back(slashFirst && byte == '/'
                          ? '\x01'
                          : static_cast<char>(std::tolower(static_cast<unsigned char>(byte))));
    }
    return out;
}

bool referenceLess(ResultOrder key, const engine::FoundFile& a, const engine::FoundFile& b)
{
    const auto extension = [](std::string_view name) {
        const std::size_t dot = name.rfind('.');
        return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
    };
    if (key == ResultOrder::Folder && a.folder != b.folder) {
        return folded(a.folder, true) != folded(b.folder, true)
                   ? folded(a.folder, true) < folded(b.folder, true)
                   : a.folder < b.folder;
    }
    if (key == ResultOrder::Extension &&
        folded(extension(a.name), false) != folded(extension(b.name), false)) {
        return folded(extension(a.name), false) < folded(extension(b.name), false);
    }
    return engine::nameLess(a.name, b.name);
}

TEST(ResultSortTest, AHugeListSortedOnSeveralThreadsComesOutAsOneSortOfItWould)
{
    // Enough files to be sorted in slices and merged, with many equal keys to keep in the order found,
    // and names alike in their first bytes.
    std::mt19937 random(7);
    constexpr int fileCount = 70'000;
    std::vector<std::string> paths;
    paths.reserve(fileCount);
    for (int i = 0; i < fileCount; ++i) {
        paths.push_back("/d" + std::to_string(random() % 50) + (random() % 3 == 0 ? "/Sub" : "") +
                        "/name-alike-" + std::to_string(random() % 5000) +
                        (random() % 3 == 0 ? ".TXT" : (random() % 2 == 0 ? ".txt" : ".c")));
    }
    const Found found(paths);
    for (const ResultOrder key : {ResultOrder::Name, ResultOrder::Folder, ResultOrder::Extension}) {
        const std::vector<std::string> sorted = found.sorted(key);
        std::vector<std::size_t> expected(paths.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            expected[i] = i;
        }
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            return referenceLess(key, found.files[a], found.files[b]);
        });
        ASSERT_EQ(sorted.size(), paths.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(sorted[i], paths[expected[i]]) << "key " << static_cast<int>(key) << " at " << i;
        }
    }
}

TEST(ResultSortTest, ASortEndedBeforeItIsDoneLeavesNoThreadOnTheFiles)
{
    constexpr int fileCount = 100'000;
    std::vector<std::string> paths;
    paths.reserve(fileCount);
    for (int i = 0; i < fileCount; ++i) {
        paths.push_back("/nowhere/f" + std::to_string(i));
    }
    auto found = std::make_unique<Found>(paths);
    {
        engine::ResultSort sort(found->files, ResultOrder::Name);
    }
    // The texts go right after the sort, as the result list's do when a new search starts; under the
    // sanitizers, a thread still reading them fails the test.
    found.reset();
}

// The address space this process takes now, from the kernel's own account.
std::size_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmSize:")) {
            return std::stoul(line.substr(7)) * 1024;
        }
    }
    return 0;
}

// The sorting thread's keys could not be had under a small address-space limit, and the exception
// that left the thread ended the program; the sort ends saying it ran out of memory, and sorts the
// same files once there is room.
TEST(ResultSortTest, ASortShortOfMemoryEndsSayingSoAndTheSameSortGoesThroughWithRoom)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
    // Some 70 MB of keys to sort, far past the room the limit leaves.
    constexpr std::size_t fileCount = 3'000'000;
    const auto sortWith = [](std::size_t room) {
        std::vector<engine::FoundFile> files(fileCount, engine::FoundFile{"/nowhere/", "same.txt"});
        rlimit before{};
        EXPECT_EQ(getrlimit(RLIMIT_AS, &before), 0);
        rlimit limited = before;
        if (room != 0) {
            limited.rlim_cur = addressSpaceInUse() + room;
        }
        EXPECT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
        engine::ResultSort::Outcome sorted;
        {
            engine::ResultSort sort(std::move(files), ResultOrder::Name);
            while (!sort.waitFor(std::chrono::milliseconds(10))) {
            }
            sorted = sort.take();
        }
        EXPECT_EQ(setrlimit(RLIMIT_AS, &before), 0);
        return sorted;
    };
    const engine::ResultSort::Outcome shortOfMemory = sortWith(std::size_t{16} << 20);
    EXPECT_TRUE(shortOfMemory.outOfMemory);
    EXPECT_TRUE(shortOfMemory.order.empty());
    const engine::ResultSort::Outcome withRoom = sortWith(0);
    EXPECT_FALSE(withRoom.outOfMemory);
    ASSERT_EQ(withRoom.order.size(), fileCount);
    EXPECT_EQ(withRoom.order[fileCount - 1], fileCount - 1);
}

TEST(ResultSortTest, FactsKeptForAListAreNotAskedAgainAndFollowItsFilesWhenSomeLeave)
{
    TempTree tree;
    writeFile(tree.path("a"), 30, 1'000);
    writeFile(tree.path("b"), 10, 3'000);
    writeFile(tree.path("c"), 20, 2'000);
    const Found found({tree.path("a"), tree.path("b"), tree.path("gone"), tree.path("c")});
    engine::KeptFacts kept;
    std::size_t gone = 0;
    ASSERT_EQ(found.sorted(ResultOrder::Size, &gone, &kept),
              (std::vector<std::string>{tree.path("b"), tree.path("c"), tree.path("a"), tree.path("gone")}));
    // Everything turned round on the disk, and the file gone come back: kept, they sort as they were.
    writeFile(tree.path("a"), 10, 3'000);
    writeFile(tree.path("b"), 30, 1'000);
    writeFile(tree.path("gone"), 0, 0);
    EXPECT_EQ(found.sorted(ResultOrder::Modified, &gone, &kept),
              (std::vector<std::string>{tree.path("a"), tree.path("c"), tree.path("b"), tree.path("gone")}));
    EXPECT_EQ(gone, 1U);
    ASSERT_TRUE(kept.at(1).has_value());
    EXPECT_EQ(kept.at(1)->size, 10);
    EXPECT_FALSE(kept.at(2).has_value()) << "a file found gone is kept as gone";

    kept.erase({0, 2});
    const Found left({tree.path("b"), tree.path("c")});
    EXPECT_EQ(left.sorted(ResultOrder::Size, &gone, &kept),
              (std::vector<std::string>{tree.path("b"), tree.path("c")}));
    EXPECT_EQ(left.sorted(ResultOrder::Size), (std::vector<std::string>{tree.path("c"), tree.path("b")}))
        << "without the kept facts, the files are asked anew";
}

// Sets how many thread starts go through, for as long as it lives.
struct ThreadStartsLimit {
    explicit ThreadStartsLimit(std::size_t count) { engine::limitThreadStarts(count); }
    ~ThreadStartsLimit() { engine::limitThreadStarts(std::nullopt); }
    ThreadStartsLimit(const ThreadStartsLimit&) = delete;
    ThreadStartsLimit& operator=(const ThreadStartsLimit&) = delete;
};

// A sort that could not start a thread threw std::system_error out of its constructor, which the
// window took for an internal error; it sorts on the threads it has, and says when it has none.
TEST(ResultSortTest, ASortWithFewerThreadsThanItWantsSortsOnThoseItHasAndWithNoneSaysSo)
{
    TempTree tree;
    writeFile(tree.path("a"), 30, 1'000);
    writeFile(tree.path("b"), 10, 3'000);
    const Found small({tree.path("a"), tree.path("b")});
    // Enough files for a sort by name to want threads beside its own.
    std::vector<std::string> many;
    for (int i = 70'000; i > 0; --i) {
        many.push_back("/nowhere/f" + std::to_string(i));
    }
    const Found large(many);
    engine::KeptFacts askedAlready;
    static_cast<void>(small.sorted(ResultOrder::Size, nullptr, &askedAlready));
    struct Case {
        const char* what;
        const Found& found;
        std::size_t starts;
        engine::KeptFacts* kept;
        ResultOrder key;
        bool sorted;
    };
    const Case cases[] = {
        {"no thread to sort on", small, 0, nullptr, ResultOrder::Name, false},
        {"no thread to ask on", small, 1, nullptr, ResultOrder::Size, false},
        {"one thread to ask on", small, 2, nullptr, ResultOrder::Size, true},
        {"nothing left to ask", small, 1, &askedAlready, ResultOrder::Size, true},
        {"no thread beside the sort's own", large, 1, nullptr, ResultOrder::Name, true},
    };
    for (const Case& c : cases) {
        engine::ResultSort::Outcome order;
        {
            const ThreadStartsLimit limit(c.starts);
            engine::ResultSort sort(c.found.files, c.key, c.kept);
            while (!sort.waitFor(std::chrono::milliseconds(10))) {
            }
            order = sort.take();
        }
        EXPECT_EQ(order.noThread, !c.sorted) << c.what;
        EXPECT_FALSE(order.outOfMemory) << c.what;
        ASSERT_EQ(order.order.size(), c.sorted ? c.found.paths.size() : 0U) << c.what;
        if (c.sorted) {
            EXPECT_EQ(c.found.paths.at(order.order.front()),
                      c.key == ResultOrder::Size ? tree.path("b") : c.found.paths.back())
                << c.what;
        }
    }
}

} // namespace
