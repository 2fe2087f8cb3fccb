/*
 * Steps through past patterns by an index; an index equal to their count stands for the typed
 * text, which the first step back saves and newer returns after the last pattern.
 */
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

std::optional<std::string> PatternHistory::older(const std::string& current)
{
    if (m_position == 0) {
        return std::nullopt;
    }
    if (m_position == m_patterns.size()) {
        m_typed = current;
    }
    --m_position;
    return m_patterns[m_position];
}

std::optional<std::string> PatternHistory::newer()
{
    if (m_position >= m_patterns.size()) {
        return std::nullopt;
    }
    ++m_position;
    return m_position == m_patterns.size() ? m_typed : m_patterns[m_position];
}
