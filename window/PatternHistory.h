#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/**
 * The patterns searched in this run, oldest first, for Up and Down in the pattern box; nothing is
 * kept on disk. Up steps to older patterns, Down to newer ones and, past the newest, back to the
 * text that was being typed when stepping began. Text that equals the newest pattern, as the box
 * holds after a search, stands for the newest: the first Up gives the pattern before it.
 */
class PatternHistory {
public:
    /** Adds pattern as the newest unless it equals the newest already; stepping starts again. */
    void add(const std::string& pattern);
    /** The user changed the box's text: stepping starts again from what it holds then. */
    void edited();

    /** The pattern older than the one shown, current being the box's text; nothing at the oldest. */
    std::optional<std::string> older(const std::string& current);
    /** The pattern newer than the one shown, or past the newest the text being typed; nothing there. */
    std::optional<std::string> newer();

private:
    bool typedIsNewest() const;

    std::vector<std::string> m_patterns;
    // The index of the pattern shown; the size of m_patterns while the text being typed shows, or while
    // not stepping.
    std::size_t m_position = 0;
    std::string m_typed;
};
