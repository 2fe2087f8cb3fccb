#include "PatternHistory.h"

void PatternHistory::add(const std::string& pattern)
{
    // Only a repeat of the latest pattern is dropped.
    if (m_patterns.empty() || m_patterns.back() != pattern) {
        m_patterns.push_back(pattern);
    }
    edited();
}

void PatternHistory::edited()
{
    m_position = m_patterns.size();
}

bool PatternHistory::typedIsNewest() const
{
    return !m_patterns.empty() && m_typed == m_patterns.back();
}

std::optional<std::string> PatternHistory::older(const std::string& current)
{
    if (m_position == m_patterns.size()) {
        m_typed = current;
        // After a search the box still shows the pattern searched: the box is on the newest already.
        if (typedIsNewest()) {
            m_position = m_patterns.size() - 1;
        }
    }
    if (m_position == 0) {
        return std::nullopt;
    }
    --m_position;
    return m_patterns[m_position];
}

std::optional<std::string> PatternHistory::newer()
{
    // Text that is the newest pattern has no place of its own past it.
    const std::size_t last = typedIsNewest() ? m_patterns.size() - 1 : m_patterns.size();
    if (m_position >= last) {
        return std::nullopt;
    }
    ++m_position;
    return m_position == m_patterns.size() ? m_typed : m_patterns[m_position];
}
