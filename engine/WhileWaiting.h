#pragma once

#include <chrono>
#include <string>

namespace engine {

/**
 * What the thread of the window does while it waits for a file system: keeps the window answering,
 * says what it waits for, and may end the wait (Escape, or the window closing).
 */
class WhileWaiting {
public:
    virtual ~WhileWaiting() = default;

    /**
     * Called again and again (every tuning::waitSlice) while the thread waits for the folder at path,
     * having waited so long so far; false ends the wait.
     */
    virtual bool keepWaiting(const std::string& path, std::chrono::milliseconds waited) = 0;
    /** Called once a wait during which keepWaiting was called is over, whichever way it ended. */
    virtual void waitOver() = 0;
};

} // namespace engine
