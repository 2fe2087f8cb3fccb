/*
 * Checks a mounted view against the plain folder it serves: what it lists, reads, refuses and
 * changes, how long its requests take, and what happens when it stops answering. The tests here
 * use a fixture that skips them where no view can be mounted and that holds the source folder. A
 * test fills the source, mounts a view over it, runs the same system calls on both sides or times
 * them, and compares the results. Calls that may get stuck run on detached threads or in a forked
 * child, and the test watches them through futures or waitpid. Tests with stuck requests hold
 * their view in an optional, so that they can end it midway and then see those requests fail.
 */
#include "SlowView.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::DelayedRequests;
using testing_support::SlowView;
using testing_support::SlowViewOptions;
using testing_support::TempTree;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Longer than any answer from a live view takes, even on a loaded machine.
constexpr auto answerLimit = 5s;
// How long a dead folder is watched not answering.
constexpr auto deadWatch = 1s;
// The view's clean-up, also while requests are stuck on it.
constexpr auto cleanUpLimit = 5s;

struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
    ino_t inode = 0;

    // Compares name first, then type, then inode. Sorting a listing and matching two listings both
    // rest on this, so two entries with one name but different inodes count as different.
    auto operator<=>(const Entry&) const = default;
};

// What a folder lists in name order, "." and ".." left out; error is the errno of a call that failed.
struct Listing {
    // 0 when the folder was read to its end. After a failure part way through, entries still holds
    // what was read before it.
    int error = 0;
    std::vector<Entry> entries;
};

// A failed opendir gives its errno and no entries. The sort at the end removes the order in which
// the file system hands names out, so two listings can be compared place by place.
Listing listFolder(const std::string& path)
{
    Listing listing;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        listing.error = errno;
        return listing;
    }
    for (;;) {
        // readdir returns null both at the end of the folder and on failure, and leaves errno
        // alone at the end. Clearing it before the call is what tells the two apart: 0 afterwards
        // means the end.
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr) {
            listing.error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            listing.entries.push_back({name, entry->d_type, entry->d_ino});
        }
    }
    closedir(folder);
    std::sort(listing.entries.begin(), listing.entries.end());
    return listing;
}

// Every folder at or below root, by its path relative to root, with what it lists; links are not
// followed.
std::map<std::string, Listing> listTree(const std::string& root)
{
    std::map<std::string, Listing> tree;
    // Folders still to list, with "" for the root itself. The order in which they are taken does
    // not matter, since the map sorts them by path.
    std::vector<std::string> toList{""};
    while (!toList.empty()) {
        const std::string relative = toList.back();
        toList.pop_back();
        std::string folder = root;
        if (!relative.empty()) {
            folder.append("/").append(relative);
        }
        // The reference stays valid through the loop below, which adds to toList and not to the
        // map. A folder that cannot be listed still gets its place in the map, with its error, so
        // that the comparison sees it.
        const Listing& listing = tree[relative] = listFolder(folder);
        for (const Entry& entry : listing.entries) {
            if (entry.type == DT_DIR) {
                toList.push_back(relative.empty() ? entry.name : relative + "/" + entry.name);
            }
        }
    }
    return tree;
}

// The first place where the view's tree lists other than the source's, or "" where none does.
std::string firstDifference(const std::map<std::string, Listing>& source,
                            const std::map<std::string, Listing>& view)
{
    for (const auto& [folder, listing] : source) {
        const auto seen = view.find(folder);
        if (seen == view.end()) {
            return "folder '" + folder + "' is missing from the view";
        }
        // Errors are compared before entries, so a folder that fails alike on both sides passes
        // this check and goes on to have its entries compared.
        if (seen->second.error != listing.error) {
            return "folder '" + folder + "' fails with errno " + std::to_string(seen->second.error);
        }
        const std::vector<Entry>& expected = listing.entries;
        const std::vector<Entry>& actual = seen->second.entries;
        // With both ends given, mismatch stops at the shorter list, so either iterator may be at
        // its end. For a source with a, b, c and a view with a, c it gives b and c; for a, b
        // against a alone it gives b and the view's end. Only both ends together mean equal lists.
        const auto [wanted, got] =
            std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
        if (wanted != expected.end() || got != actual.end()) {
            std::ostringstream difference;
            difference << "folder '" << folder << "' lists " << actual.size() << " entries, the source "
                       << expected.size();
            if (wanted != expected.end()) {
                difference << "; the source's '" << wanted->name << "' (type "
                           << static_cast<int>(wanted->type) << ", inode " << wanted->inode << ")";
            }
            if (got != actual.end()) {
                difference << "; the view's '" << got->name << "' (type " << static_cast<int>(got->type)
                           << ", inode " << got->inode << ")";
            }
            return difference.str();
        }
    }
    // By now each source folder has been found in the view, so equal sizes mean the same set of
    // folders, and a larger view has some of its own.
    return view.size() == source.size() ? "" : "the view has folders the source has not";
}

// Runs call on a thread of its own that the test may leave behind, stuck on a dead view: the
// view's clean-up ends it. The thread owns all it uses, so it may outlive the test.
template <typename Call> std::shared_future<std::invoke_result_t<Call>> inBackground(Call call)
{
    using Result = std::invoke_result_t<Call>;
    // A future taken from a promise does not wait in its destructor, as one from std::async would,
    // so a test can return while the call is still stuck. The thread's share in the promise keeps
    // it alive until the value is set.
    auto promise = std::make_shared<std::promise<Result>>();
    std::shared_future<Result> result = promise->get_future().share();
    std::thread([promise, call = std::move(call)] { promise->set_value(call()); }).detach();
    return result;
}

std::shared_future<Listing> listInBackground(const std::string& path)
{
    // The path is captured by copy because the caller's string is often a temporary, gone before
    // the thread reads it.
    return inBackground([path] { return listFolder(path); });
}

// The errno of a stat of path, or 0.
std::shared_future<int> statInBackground(const std::string& path)
{
    // lstat does not follow a link at the end of the path, and errno is read on the same thread
    // right after the call, since each thread has its own.
    return inBackground([path] {
        struct stat status {};
        return lstat(path.c_str(), &status) == 0 ? 0 : errno;
    });
}

// A limit of 0s only asks whether the result is there already. Waiting does not use the result up,
// and a shared future may be read repeatedly, so callers can check first and call get() afterwards
// without blocking.
template <typename Result> bool answersWithin(const std::shared_future<Result>& result, Clock::duration limit)
{
    return result.wait_for(limit) == std::future_status::ready;
}

// Reads the kernel's table rather than asking the path itself, so it cannot get stuck on a view
// that no longer answers.
bool inMountTable(const std::string& mountPoint)
{
    std::ifstream table("/proc/self/mounts");
    std::string source;
    std::string where;
    std::string rest;
    // The mount point is the second field. Taking the rest of the line here puts the next round at
    // the start of the next mount.
    while (table >> source >> where && std::getline(table, rest)) {
        if (where == mountPoint) {
            return true;
        }
    }
    return false;
}

// Gives "" for a file that cannot be opened as well as for an empty one. The writable-view test
// relies on this when it expects no hard link in the source.
std::string bytesOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Keeps fractions of a millisecond, so that comparisons with a delay are not blurred by rounding.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The source is a member and the views are locals of the test bodies, so a view is ended before
// the folder it serves is destroyed.
class SlowViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reason is worked out once per process with a trial mount, so the first test to run
        // bears that cost. Skipping in SetUp keeps the test body from running.
        if (const std::string why = SlowView::whyUnavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }

    // Ends the view as a test's end would, and checks that it went within the limit, unmounted
    // and with its mount point removed.
    static void endView(std::optional<SlowView>& view)
    {
        // Copied, not referenced: mountPoint() returns a reference to a member of the view, which
        // reset() destroys.
        const std::string mountPoint = view->mountPoint();
        const Clock::time_point start = Clock::now();
        // Runs the destructor here and returns when it is done, so the time measured is that of
        // the whole clean-up.
        view.reset();
        EXPECT_LT(Clock::now() - start, cleanUpLimit);
        EXPECT_FALSE(inMountTable(mountPoint));
        EXPECT_NE(access(mountPoint.c_str(), F_OK), 0);
    }

    TempTree m_source;
};

// Compares the whole tree in one go, then pins a few facts that a mere comparison would leave
// open.
TEST_F(SlowViewTest, ListsEveryFolderAsTheSourceDoesWithTypesAndInodes)
{
    // The names cover a hidden file, a space, a leading dash, UTF-8, bytes that are not UTF-8, and
    // 255 bytes, the longest name Linux allows. The literal before "de.txt" is split because a hex
    // escape takes in all hex digits that follow, and would swallow the d and e.
    m_source.file("top.txt")
        .file(".hidden")
        .file("docs/readme.md")
        .file("docs/deeper/still/leaf.c")
        .folder("empty")
        .file("with space.txt")
        .file("-leading-dash")
        .file("\xc3\xbcnic\xc3\xb6"
              "de.txt")
        .file("not-utf8-\xff\xfe.bin")
        .file(std::string(255, 'n'))
        .link("top.txt", "to-file")
        .link("docs", "to-folder")
        .link("nowhere", "dangling")
        .fifo("pipe");
    // More entries than one answer to the kernel holds, with folders among the files.
    for (int index = 0; index < 20000; ++index) {
        const std::string name = "many/entry-" + std::to_string(index);
        // Makes 20 folders, at 0, 1000 and so on up to 19000, and 19980 files. listTree then lists
        // those folders too.
        if (index % 1000 == 0) {
            m_source.folder(name);
        } else {
            m_source.file(name);
        }
    }
    const SlowView view(m_source.path());

    const std::map<std::string, Listing> source = listTree(m_source.path());
    const std::map<std::string, Listing> seen = listTree(view.path());
    EXPECT_EQ(firstDifference(source, seen), "");
    // Stops the test here if the folder is missing, since at() below would throw.
    ASSERT_TRUE(seen.contains("many"));
    EXPECT_EQ(seen.at("many").entries.size(), 20000U);
    const std::vector<Entry>& top = seen.at("").entries;
    // Gives -1 for a name that is not listed, which equals none of the DT_ constants.
    const auto typeOf = [&](const std::string& name) {
        const auto entry =
            std::find_if(top.begin(), top.end(), [&](const Entry& e) { return e.name == name; });
        return entry == top.end() ? -1 : static_cast<int>(entry->type);
    };
    // The comparison above shows only that both sides agree, which they would also do if both
    // reported DT_UNKNOWN. These lines check the types themselves.
    EXPECT_EQ(typeOf("docs"), DT_DIR);
    EXPECT_EQ(typeOf("top.txt"), DT_REG);
    EXPECT_EQ(typeOf("to-folder"), DT_LNK);
    EXPECT_EQ(typeOf("pipe"), DT_FIFO);
}

TEST_F(SlowViewTest, FilesLinksAndStampsReadAsInTheSource)
{
    m_source.folder("folder").link("folder/content.bin", "link");
    std::string content;
    for (int index = 0; index < 300000; ++index) {
        // The pattern repeats after 251 bytes, a prime, so data shifted by a power of two does not
        // match. A shift of 4096 bytes, for example, moves the pattern by 4096 % 251 = 80 places.
        content += static_cast<char>(index * 7 % 251);
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the view is mounted.
    std::ofstream(m_source.path("folder/content.bin"), std::ios::binary) << content;
    const SlowView view(m_source.path());

    EXPECT_EQ(bytesOf(view.path("folder/content.bin")), content);
    EXPECT_EQ(bytesOf(view.path("link")), content);
    std::vector<char> target(256);
    // readlink adds no terminating zero, so the string is built from the length it returns.
    // Clamping -1 to 0 turns a failure into an empty string that fails the comparison, instead of
    // a huge size.
    const ssize_t length = readlink(view.path("link").c_str(), target.data(), target.size());
    EXPECT_EQ(std::string(target.data(), static_cast<std::size_t>(std::max<ssize_t>(length, 0))),
              "folder/content.bin");

    struct Stamp {
        dev_t device;
        ino_t inode;
        mode_t mode;
        off_t size;
        long modifiedNs;
        long changedNs;
    };
    const auto stampOf = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
        return Stamp{status.st_dev,
                     status.st_ino,
                     status.st_mode,
                     status.st_size,
                     status.st_mtim.tv_sec * 1000000000L + status.st_mtim.tv_nsec,
                     status.st_ctim.tv_sec * 1000000000L + status.st_ctim.tv_nsec};
    };
    for (const char* relative : {"", "folder", "folder/content.bin", "link"}) {
        SCOPED_TRACE(relative);
        const Stamp inSource = stampOf(m_source.path(relative));
        const Stamp first = stampOf(view.path(relative));
        // With the default options the kernel keeps no attributes, so this second stat is answered
        // afresh. It shows that the device, inode and change time stay the same from one answer to
        // the next.
        const Stamp again = stampOf(view.path(relative));
        // The view is a mount with a device number of its own. Equal numbers would mean that the
        // path leads to the source's file system and not to the view.
        EXPECT_NE(first.device, inSource.device);
        EXPECT_EQ(first.inode, inSource.inode);
        EXPECT_EQ(first.mode, inSource.mode);
        EXPECT_EQ(first.size, inSource.size);
        EXPECT_EQ(first.modifiedNs, inSource.modifiedNs);
        EXPECT_EQ(first.changedNs, inSource.changedNs);
        EXPECT_EQ(again.device, first.device);
        EXPECT_EQ(again.inode, first.inode);
        EXPECT_EQ(again.changedNs, first.changedNs);
    }
}

// The targets exist, the new names are free and the folder to remove is empty, so the calls have
// no other plain reason to fail than the read-only view.
TEST_F(SlowViewTest, RefusesEveryChange)
{
    m_source.file("existing.txt").folder("folder");
    std::ofstream(m_source.path("existing.txt")) << "kept";
    const SlowView view(m_source.path());
    const std::string existing = view.path("existing.txt");
    const std::string folder = view.path("folder");

    const struct {
        const char* change;
        std::function<int()> attempt;
    } cases[] = {
        {"create a file",
         [&] {
             return open(view.path("new.txt").c_str(), O_WRONLY | O_CREAT, 0644);
         }},
        {"write a file",
         [&] {
             return open(existing.c_str(), O_WRONLY);
         }},
        {"truncate a file",
         [&] {
             return truncate(existing.c_str(), 0);
         }},
        {"make a folder",
         [&] {
             return mkdir(view.path("new-folder").c_str(), 0755);
         }},
        {"remove a file",
         [&] {
             return unlink(existing.c_str());
         }},
        {"remove a folder",
         [&] {
             return rmdir(folder.c_str());
         }},
        {"rename",
         [&] {
             return rename(existing.c_str(), view.path("renamed.txt").c_str());
         }},
        {"make a link",
         [&] {
             return symlink("existing.txt", view.path("new-link").c_str());
         }},
        {"change the mode",
         [&] {
             return chmod(existing.c_str(), 0600);
         }},
        {"change the times",
         [&] {
             return utimes(existing.c_str(), nullptr);
         }},
    };
    for (const auto& [change, attempt] : cases) {
        // Cleared so that an errno left by the case before cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(attempt(), -1) << change;
        EXPECT_EQ(errno, EROFS) << change;
    }
    // Reads the source directly, not through the view, to show that the refused calls left neither
    // a changed file nor a new name behind.
    EXPECT_EQ(bytesOf(m_source.path("existing.txt")), "kept");
    const Listing sourceTop = listFolder(m_source.path());
    ASSERT_EQ(sourceTop.entries.size(), 2U);
    EXPECT_EQ(sourceTop.entries[0].name, "existing.txt");
    EXPECT_EQ(sourceTop.entries[1].name, "folder");
}

TEST_F(SlowViewTest, AWritableViewMakesChangesInItsSourceAndRefusesWhatItIsToldTo)
{
    const struct {
        const char* view;
        SlowViewOptions options;
        int noReplaceRename; // the errno of a rename with RENAME_NOREPLACE, 0 when it is made
        // The errno expected of link(), 0 when the link is made.
        int hardLink;
    } cases[] = {
        {"writable", {.writable = true}, 0, 0},
        {"refusing rename flags", {.writable = true, .refuseRenameFlags = true}, EINVAL, 0},
        {"without hard links", {.writable = true, .hardLinks = false}, 0, EPERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        // Each case gets its own source, as the changes of one would otherwise be found by the
        // next.
        const TempTree source;
        const SlowView view(source.path(), c.options);
        // The stream closes at the end of the statement, so the content has been written before
        // the file is renamed.
        std::ofstream(view.path("made.txt")) << "written";
        ASSERT_EQ(mkdir(view.path("folder").c_str(), 0755), 0);
        ASSERT_EQ(rename(view.path("made.txt").c_str(), view.path("folder/renamed.txt").c_str()), 0);
        // The call is made while the argument is evaluated, so errno is read after it and before
        // anything else can change it.
        const auto errorOf = [](int result) {
            return result == 0 ? 0 : errno;
        };
        // The new name is free, so RENAME_NOREPLACE itself has nothing to object to. An error here
        // comes from the view refusing flags.
        EXPECT_EQ(errorOf(renameat2(AT_FDCWD, view.path("folder/renamed.txt").c_str(), AT_FDCWD,
                                    view.path("folder/again.txt").c_str(), RENAME_NOREPLACE)),
                  c.noReplaceRename);
        // Where the rename was refused, the file still has its former name, and the steps below
        // must use that one.
        const std::string kept = c.noReplaceRename == 0 ? "folder/again.txt" : "folder/renamed.txt";
        EXPECT_EQ(errorOf(link(view.path(kept).c_str(), view.path("linked.txt").c_str())), c.hardLink);
        EXPECT_EQ(bytesOf(source.path(kept)), "written");
        EXPECT_EQ(bytesOf(source.path("linked.txt")), c.hardLink == 0 ? "written" : "");
        EXPECT_EQ(unlink(view.path(kept).c_str()), 0);
        // Works only because the file was removed just before: rmdir fails on a folder that is not
        // empty. The hard link lies in the top folder and is not in the way.
        EXPECT_EQ(rmdir(view.path("folder").c_str()), 0);
        EXPECT_NE(access(source.path("folder").c_str(), F_OK), 0) << "the folder was removed";
    }
}

// Times a single request per case. Where the cache is on, it keeps the lookups that come along
// with the request from adding a delay of their own: reading a link with listings delayed must be
// quick, although looking its name up would wait.
TEST_F(SlowViewTest, ARequestWaitsItsDelayWhereItsKindIsDelayedAndNothingCached)
{
    constexpr double delayMs = 50;
    // Long enough to keep what the preparation looked up and read for the whole case.
    constexpr double cached = 60;
    m_source.file("folder/file.txt").link("file.txt", "folder/link");
    std::ofstream(m_source.path("folder/file.txt")) << "content";

    enum class Request { ReadFolder, LookUpName, ReadFile, ReadLink };
    const struct {
        const char* request;
        Request kind;
        DelayedRequests delayed;
        double cacheSeconds;
        bool waits;
    } cases[] = {
        {"reading a folder", Request::ReadFolder, DelayedRequests::All, 0, true},
        {"reading a folder, listings delayed", Request::ReadFolder, DelayedRequests::Listings, 0, true},
        {"looking up a name", Request::LookUpName, DelayedRequests::All, 0, true},
        {"looking up a name, listings delayed", Request::LookUpName, DelayedRequests::Listings, 0, true},
        {"looking up a name the kernel keeps", Request::LookUpName, DelayedRequests::All, cached, false},
        {"reading a file", Request::ReadFile, DelayedRequests::All, cached, true},
        {"reading a file, listings delayed", Request::ReadFile, DelayedRequests::Listings, cached, false},
        {"reading a link", Request::ReadLink, DelayedRequests::All, cached, true},
        {"reading a link, listings delayed", Request::ReadLink, DelayedRequests::Listings, cached, false},
    };
    for (const auto& [request, kind, delayed, cacheSeconds, waits] : cases) {
        SCOPED_TRACE(request);
        const SlowView view(m_source.path(),
                            {.delayMs = delayMs, .delayed = delayed, .cacheSeconds = cacheSeconds});
        // What the request needs is opened first, untimed.
        const int folder = open(view.path("folder").c_str(), O_RDONLY | O_DIRECTORY);
        const int file = open(view.path("folder/file.txt").c_str(), O_RDONLY);
        struct stat status {};
        // Besides checking the link, this makes the kernel look up its name, as the open above did
        // for file.txt. With a cache time of 60 s the timed call then finds the name already
        // known.
        ASSERT_EQ(lstat(view.path("folder/link").c_str(), &status), 0);
        ASSERT_GE(folder, 0);
        ASSERT_GE(file, 0);
        // closedir closes the descriptor its stream was made from. The duplicate leaves folder
        // open for fstatat and readlinkat and for its own close at the end.
        DIR* stream = fdopendir(dup(folder));
        ASSERT_NE(stream, nullptr);

        const Clock::time_point start = Clock::now();
        switch (kind) {
        case Request::ReadFolder:
            // Nothing has been read from this stream yet, so the first readdir has to ask the
            // view.
            EXPECT_NE(readdir(stream), nullptr);
            break;
        case Request::LookUpName:
            // Relative to the open folder, so that only the last name is looked up and not the
            // whole path.
            EXPECT_EQ(fstatat(folder, "file.txt", &status, AT_SYMLINK_NOFOLLOW), 0);
            break;
        case Request::ReadFile: {
            char byte = 0;
            EXPECT_EQ(pread(file, &byte, 1, 0), 1);
            break;
        }
        case Request::ReadLink: {
            std::array<char, 64> target{};
            // 8 is the length of "file.txt", the link's target.
            EXPECT_EQ(readlinkat(folder, "link", target.data(), target.size()), 8);
            break;
        }
        }
        const double tookMs = millisecondsSince(start);
        if (waits) {
            // A delayed request takes at least the full 50 ms, and one that is not delayed must
            // stay below 25 ms. The gap between the bounds keeps a somewhat slow answer from being
            // taken for a delayed one.
            EXPECT_GE(tookMs, delayMs);
        } else {
            EXPECT_LT(tookMs, delayMs / 2);
        }
        closedir(stream);
        close(file);
        close(folder);
    }
}

// Answered one after another, 64 requests of 100 ms would take 6.4 s or more, far beyond the limit
// of three times a single stat.
TEST_F(SlowViewTest, RequestsAtOnceTakeAboutOneDelayNotTheirSum)
{
    constexpr int requests = 64;
    for (int index = 0; index < requests; ++index) {
        m_source.file("file-" + std::to_string(index));
    }
    const SlowView view(m_source.path(), {.delayMs = 100});
    const auto statEach = [&](int first, int count) {
        for (int index = first; index < first + count; ++index) {
            struct stat status {};
            EXPECT_EQ(lstat(view.path("file-" + std::to_string(index)).c_str(), &status), 0);
        }
    };

    Clock::time_point start = Clock::now();
    statEach(0, 1);
    // Measured rather than taken as 100 ms, because one stat of a path may cost more than one
    // request.
    const double oneMs = millisecondsSince(start);

    start = Clock::now();
    std::vector<std::thread> threads;
    threads.reserve(requests);
    for (int index = 0; index < requests; ++index) {
        threads.emplace_back(statEach, index, 1);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double allMs = millisecondsSince(start);
    // The lower bound shows that the requests were delayed at all. If one stat took 100 ms, all 64
    // together must take from 50 ms to under 300 ms.
    EXPECT_GE(allMs, oneMs / 2);
    EXPECT_LT(allMs, 3 * oneMs) << "one took " << oneMs << " ms";
}

TEST_F(SlowViewTest, ADeadFolderShowsInItsParentButItsListingNeverAnswers)
{
    m_source.file("alive/a.txt").file("dead/b.txt").file("dead/below/c.txt").file("top.txt");
    std::optional<SlowView> view(std::in_place, m_source.path(), SlowViewOptions{.deadFolders = {"dead"}});

    // All six requests are sent before the first is waited for, so the live folders have to answer
    // while others are stuck.
    const std::shared_future<Listing> dead = listInBackground(view->path("dead"));
    const std::shared_future<Listing> below = listInBackground(view->path("dead/below"));
    const std::shared_future<int> belowEntry = statInBackground(view->path("dead/b.txt"));
    const std::shared_future<Listing> top = listInBackground(view->path());
    const std::shared_future<Listing> alive = listInBackground(view->path("alive"));
    const std::shared_future<int> deadItself = statInBackground(view->path("dead"));

    ASSERT_TRUE(answersWithin(top, answerLimit));
    const std::vector<Entry>& entries = top.get().entries;
    // Sorted by name the entries are alive, dead and top.txt, which puts dead at index 1.
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[1].name, "dead");
    EXPECT_EQ(entries[1].type, DT_DIR);
    ASSERT_TRUE(answersWithin(alive, answerLimit));
    ASSERT_EQ(alive.get().entries.size(), 1U);
    EXPECT_EQ(alive.get().entries[0].name, "a.txt");
    ASSERT_TRUE(answersWithin(deadItself, answerLimit));
    EXPECT_EQ(deadItself.get(), 0);

    // This waits out the full second. The two checks after it need no wait of their own, as their
    // requests were started before it.
    EXPECT_FALSE(answersWithin(dead, deadWatch));
    EXPECT_FALSE(answersWithin(below, 0s));
    EXPECT_FALSE(answersWithin(belowEntry, 0s));

    endView(view);
    // The abort at the clean-up ends the requests that were left stuck.
    for (const std::shared_future<Listing>& stuck : {dead, below}) {
        ASSERT_TRUE(answersWithin(stuck, answerLimit));
        // Only that the call failed is checked, not with which errno.
        EXPECT_NE(stuck.get().error, 0);
    }
    ASSERT_TRUE(answersWithin(belowEntry, answerLimit));
    EXPECT_NE(belowEntry.get(), 0);
}

// A request that never answers must still give way when its caller is killed, as on a share
// mounted with killable waits; else the caller would hang in the kernel until the unmount.
TEST_F(SlowViewTest, AProcessStuckOnADeadFolderEndsWhenKilled)
{
    m_source.file("dead/b.txt");
    std::optional<SlowView> view(std::in_place, m_source.path(), SlowViewOptions{.deadFolders = {"dead"}});
    // Built before the fork, so that the child has nothing to do but open the folder.
    const std::string dead = view->path("dead");

    const pid_t lister = fork();
    ASSERT_GE(lister, 0);
    if (lister == 0) {
        open(dead.c_str(), O_RDONLY | O_DIRECTORY);
        // _exit runs no destructors. A normal return would take the child through its copy of the
        // view, whose clean-up would unmount the view under the parent.
        _exit(0);
    }
    std::this_thread::sleep_for(300ms);
    // With WNOHANG, 0 means that the child is still running, here stuck in open.
    EXPECT_EQ(waitpid(lister, nullptr, WNOHANG), 0) << "the listing of the dead folder answered";
    kill(lister, SIGKILL);
    const Clock::time_point deadline = Clock::now() + 2s;
    pid_t reaped = 0;
    while (reaped == 0 && Clock::now() < deadline) {
        reaped = waitpid(lister, nullptr, WNOHANG);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(reaped, lister) << "the killed process is still stuck";
    endView(view);
    // Reached when the kill did not free the child in time. The signal is still pending and ending
    // the view has failed its request, so it can end now, and this wait reaps it.
    if (reaped == 0) {
        waitpid(lister, nullptr, 0);
    }
}

TEST_F(SlowViewTest, AWholeDeadMountAnswersNothingAndStillCleansUp)
{
    m_source.file("top.txt");
    const struct {
        const char* when;
        SlowViewOptions options;
        bool killedLater;
    } cases[] = {
        {"dead from the start", {.deadFolders = {""}}, false},
        {"dead from a signal on", {}, true},
    };
    for (const auto& [when, options, killedLater] : cases) {
        SCOPED_TRACE(when);
        std::optional<SlowView> view(std::in_place, m_source.path(), options);
        if (killedLater) {
            // Shows that the view answered before the signal, so that the silence afterwards is
            // due to goDead().
            const std::shared_future<Listing> before = listInBackground(view->path());
            ASSERT_TRUE(answersWithin(before, answerLimit));
            EXPECT_EQ(before.get().entries.size(), 1U);
            view->goDead();
        }
        const std::shared_future<Listing> top = listInBackground(view->path());
        const std::shared_future<int> root = statInBackground(view->path());
        const std::shared_future<int> file = statInBackground(view->path("top.txt"));
        const std::string mountPoint = view->path();
        // The path is copied into the call, as the thread may still be using it after the view is
        // gone.
        const std::shared_future<int> fileSystem = inBackground([mountPoint] {
            struct statvfs status {};
            return statvfs(mountPoint.c_str(), &status) == 0 ? 0 : errno;
        });
        EXPECT_FALSE(answersWithin(top, deadWatch));
        EXPECT_FALSE(answersWithin(root, 0s));
        EXPECT_FALSE(answersWithin(file, 0s));
        EXPECT_FALSE(answersWithin(fileSystem, 0s));

        endView(view);
        for (const std::shared_future<int>& stuck : {root, file, fileSystem}) {
            ASSERT_TRUE(answersWithin(stuck, answerLimit));
            EXPECT_NE(stuck.get(), 0);
        }
        // Checked apart from the loop above because its future holds a Listing and not an int.
        ASSERT_TRUE(answersWithin(top, answerLimit));
        EXPECT_NE(top.get().error, 0);
    }
}

} // namespace
