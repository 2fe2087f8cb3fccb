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
    /** The room reserved for a walk by default; pages are taken only as the walk goes down. */
    static constexpr std::size_t defaultReserved = std::size_t{1} << 30;
    /** The room the walk keeps free below its deepest folder, for the events it pumps there. */
    static constexpr std::size_t keptFree = std::size_t{4} << 20;

    /**
     * Runs body on a stack of reserved() bytes and returns when it does, rethrowing whatever it threw;
     * when no such stack can be had, runs it on the caller's own stack.
     */
    static void run(const std::function<void()>& body);

    /**
     * Whether the code running now, on the walk's stack, has room to go one more level down;
     * always true off it.
     */
    static bool roomForOneMoreLevel();

    /** The room the walks started from now on get, a little more than keptFree at least. */
    static void setReserved(std::size_t bytes);
    /** The room a walk started now gets. */
    static std::size_t reserved();
};

} // namespace search
