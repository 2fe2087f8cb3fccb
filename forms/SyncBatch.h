#pragma once

#include <chrono>

namespace forms {

class Control;

/**
 * While one is alive, a control whose state changes brings its widget up to date at most once per
 * repaint interval, not at the next pass of the event loop. A walk yields every few milliseconds
 * so that Stop and clicks are handled at once; repainting the window at each of those yields would
 * cost the walk a fifth of its time. Input is still handled at every yield, and the batch runs on
 * a timer, so a message box shown in the middle of it does not leave the window stale. When the
 * batch ends, every control it held is brought up to date at the next pass, as without a batch.
 * Batches nest; only the outermost one counts.
 */
class SyncBatch {
public:
    SyncBatch();
    ~SyncBatch();
    SyncBatch(const SyncBatch&) = delete;
    SyncBatch& operator=(const SyncBatch&) = delete;

    /** Takes the control's pending update into the batch; false when no batch is holding updates. */
    static bool hold(Control& control);
};

/** Sets the least time between two updates of the held controls; zero holds none. */
void setRepaintInterval(std::chrono::milliseconds interval);

} // namespace forms
