#pragma once

#include <cstddef>
#include <functional>

namespace search {

/**
 * A stack of its own for the walk, which goes one call deeper for each level of folders: on the
 * calling thread, so that the walk still pumps the window's events, but with room for far deeper
 * trees than the thread's own stack holds.
 */
class WalkStack {
public:
    /**
     * The room reserved for a walk by default; pages are taken only as the walk goes down. Far more
     * levels fit than a walk can hold paths for. Under a limit on address space a walk reserves a
     * quarter of the limit at most, and runs on the thread's own stack when that is too little.
     */
    static constexpr std::size_t defaultReserved = std::size_t{256} << 20;
    /** The room the walk keeps free below its deepest folder, for the events it pumps there. */
    static constexpr std::size_t keptFree = std::size_t{4} << 20;

    /**
     * Runs body on a stack of reserved() bytes and returns when it does, rethrowing whatever it threw;
     * when no such stack can be had, runs it on the caller's own stack.
     */
    static void run(const std::function<void()>& body);

    /**
     * Whether the code running now has room to go one more level down: on the walk's stack, or on
     * the thread's own where a walk had to run there; always true outside a walk.
     */
    static bool roomForOneMoreLevel();

    /** The room the walks started from now on get, a little more than keptFree at least. */
    static void setReserved(std::size_t bytes);
    /** The room a walk started now gets. */
    static std::size_t reserved();
};

} // namespace search
