#include "RowElision.h"

#include "TextCodec.h"

#include <algorithm>

namespace forms {

namespace {

constexpr char16_t ellipsis = 0x2026;

// More of a folder's end than can show in width pixels: hardly a character is narrower than half a
// pixel, and none takes more than four bytes. A chain of folders thousands deep makes a folder of a
// hundred thousand bytes, which would take a millisecond to decode and lay out for each row.
std::size_t bytesThatCanShow(int width)
{
    return 8 * static_cast<std::size_t>(std::max(width, 1));
}

} // namespace

RowElision::RowElision(std::string_view folder, const QFontMetrics& metrics, int width)
    : m_size(folder.size())
    , m_metrics(metrics)
    , m_width(width)
    , m_whole(folder.size() <= bytesThatCanShow(width))
{
    m_bytes.assign(m_whole ? folder : folder.substr(folder.size() - bytesThatCanShow(width)));
    m_shown = visibleText(m_bytes);
    if (m_whole) {
        m_shownWidth = metrics.horizontalAdvance(m_shown);
    }
    // A cut from the first slash of the whole folder would show all of it after "…".
    for (qsizetype at = m_shown.indexOf(u'/', m_whole ? 1 : 0); at >= 0; at = m_shown.indexOf(u'/', at + 1)) {
        m_slashes.push_back(at);
    }
    const QString least = QString(QChar(ellipsis)) + u'/';
    m_least = m_whole && m_shownWidth <= metrics.horizontalAdvance(least) ? m_shown : least;
    m_leastWidth = metrics.horizontalAdvance(m_least);
    m_half = cutTo(width / 2, true);
    m_halfWidth = metrics.horizontalAdvance(m_half);
}

bool RowElision::madeFor(std::string_view folder, const QFontMetrics& metrics, int width) const
{
    return width == m_width && folder.size() == m_size && metrics == m_metrics &&
           folder.substr(folder.size() - m_bytes.size()) == m_bytes;
}

QString RowElision::row(std::string_view name) const
{
    const QString shownName = visibleText(name);
    const int nameWidth = m_metrics.horizontalAdvance(shownName);
    // Widths measured apart add up to within a pixel of the width of the two measured together.
    const auto fits = [this](const QString& text) {
        return m_metrics.horizontalAdvance(text) <= m_width;
    };
    if (m_whole && m_shownWidth + nameWidth <= m_width + 1) {
        if (QString whole = m_shown + shownName; fits(whole)) {
            return whole;
        }
    }
    if (m_halfWidth + nameWidth <= m_width + 1) {
        if (QString halfCut = m_half + shownName; fits(halfCut)) {
            return halfCut;
        }
    }
    if (m_leastWidth + nameWidth < m_width) {
        return cutTo(m_width - nameWidth - 1, false) + shownName;
    }
    return m_least + m_metrics.elidedText(shownName, Qt::ElideMiddle, m_width - m_leastWidth - 1);
}

QString RowElision::cutTo(int room, bool partName) const
{
    if (m_whole && m_shownWidth <= room) {
        return m_shown;
    }
    // The ends from the slashes nearer the start are the wider ones: the first that fits is the longest.
    const QString mark{QChar(ellipsis)};
    const auto first = std::partition_point(m_slashes.begin(), m_slashes.end(), [&](qsizetype slash) {
        return m_metrics.horizontalAdvance(mark + m_shown.mid(slash)) > room;
    });
    // Where not even the last folder name fits whole, as much of its end as fits, or "…/" alone.
    if (first == m_slashes.end() || *first == m_shown.size() - 1) {
        return partName ? m_metrics.elidedText(m_shown.right(2 * qsizetype{std::max(room, 1)}), Qt::ElideLeft,
                                               room)
                        : m_least;
    }
    return mark + m_shown.mid(*first);
}

} // namespace forms
