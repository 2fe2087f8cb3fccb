#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace testing_support {

/** Which requests a SlowView delays. */
enum class DelayedRequests {
    All,      // every request
    Listings, // opening and reading folders, and attributes (which also answer lookups)
};

/** How a SlowView answers; the defaults answer at once and let the kernel cache nothing. */
struct SlowViewOptions {
    /** How long each delayed request waits before it answers, in milliseconds. */
    double delayMs = 0;
    DelayedRequests delayed = DelayedRequests::All;
    /** How long the kernel may keep entries, attributes and missing names; 0 asks every time. */
    double cacheSeconds = 0;
    /**
     * Folders, relative to the source, whose listing never answers, nor anything below them ("" is
     * the whole mount); each one's own attributes answer, so it shows in its parent's listing.
     */
    std::vector<std::string> deadFolders{};
    /** Whether changes go through to the source; by default the view is read-only. */
    bool writable = false;
    /** On a writable view, whether a rename with flags fails with EINVAL, as under libfuse 2. */
    bool refuseRenameFlags = false;
    /** On a writable view, whether hard links can be made. */
    bool hardLinks = true;
};

/**
 * A view of a folder (read-only unless its options say otherwise) through the slow_view FUSE file system,
 * mounted for one test at a fresh temporary mount point, as a network share at some latency whose server may
 * stop answering. The constructor throws std::runtime_error when the view does not come up within a few
 * seconds (see whyUnavailable()). The destructor unmounts the view and ends slow_view within a few seconds,
 * also while requests are stuck on dead folders: it then aborts the FUSE connection, which makes
 * them fail with ENOTCONN, so that a thread left stuck on the view ends too. slow_view is told to
 * end when the thread that made the view ends, so that a test that crashes leaves no mount behind.
 */
class SlowView {
public:
    explicit SlowView(const std::string& source, const SlowViewOptions& options = {});
    ~SlowView();
    SlowView(const SlowView&) = delete;
    SlowView& operator=(const SlowView&) = delete;

    /** Empty when views can be mounted here; else why not, for GTEST_SKIP. Tries once a process. */
    static std::string whyUnavailable();

    /** Where the view is mounted. */
    const std::string& mountPoint() const { return m_mountPoint; }
    /** The full path of relative inside the view; "" gives the mount point. */
    std::string path(std::string_view relative = "") const;

    /**
     * Makes the whole mount dead from now on, as when its server goes away: no new request
     * answers. Returns once slow_view has taken the signal.
     */
    void goDead();

private:
    void cleanUp() noexcept;

    std::string m_mountPoint;
    pid_t m_server = -1;
    // The mount's minor device number, which names its connection in the FUSE control file system;
    // taken while mounting, since a dead view cannot be asked for it.
    unsigned int m_connection = 0;
    bool m_madeMountPoint = false;
};

} // namespace testing_support
