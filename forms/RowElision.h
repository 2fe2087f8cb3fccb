#pragma once

#include <QFontMetrics>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

/**
 * How the rows of one folder's files show in a room of width pixels of a font. A row shows its folder
 * and its name whole where they fit. Else the folder gives way from its start, by whole folder names
 * where one fits, with "…" in their place: cut to half the room (within the last folder name where
 * even that is too wide), the same on every row of the folder that is too narrow, so that those rows
 * look alike and the name stands whole beside it; a name wider than the rest of the room cuts the
 * folder further by whole folder names, down to "…/", and one too wide even beside "…/" is cut in
 * its middle. Made once for a folder, and asked for each of its rows, so that they share its work: a
 * folder far wider than the room is decoded and measured only as far as its end can show.
 */
class RowElision {
public:
    /** For the rows of folder, the bytes of a path up to and with its last "/", shown as visibleText shows
     * them. */
    RowElision(std::string_view folder, const QFontMetrics& metrics, int width);

    /** Whether this was made for the rows of folder in that room and font, and shows them as one made now
     * would. */
    bool madeFor(std::string_view folder, const QFontMetrics& metrics, int width) const;

    /** What the row of the file name in the folder shows, the name's bytes shown as visibleText shows them.
     */
    QString row(std::string_view name) const;

private:
    // The folder's end after "…" in at most room pixels, from one of its slashes where one fits; else,
    // with partName, as much of the last folder name's end as fits, or without, "…/" alone.
    QString cutTo(int room, bool partName) const;

    // The bytes the folder is shown from (its end, where it is far wider than the room), and how many
    // it has in all.
    std::string m_bytes;
    std::size_t m_size;
    QFontMetrics m_metrics;
    int m_width;
    // The folder as shown, or its end as far as it can show; whether that is all of it, and its width then.
    QString m_shown;
    bool m_whole;
    int m_shownWidth = 0;
    // Where m_shown holds a "/" that a cut may start at, in order.
    std::vector<qsizetype> m_slashes;
    // The folder cut to half the room, and at its shortest, beside a name too wide for more.
    QString m_half;
    int m_halfWidth = 0;
    QString m_least;
    int m_leastWidth = 0;
};

} // namespace forms
