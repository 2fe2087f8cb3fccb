#include "ResultToolTip.h"

#include "engine/FileFacts.h"
#include "engine/Tuning.h"
#include "forms/TextCodec.h"

#include <QDateTime>
#include <QLocale>

#include <cstdint>

namespace {

// The size in bytes, after a rounded figure in the unit that fits where the size runs to a KiB or more
// and the figure says something the bytes alone do not.
QString sizeText(const QLocale& locale, std::int64_t size)
{
    constexpr std::int64_t kibibyte = 1024;
    QString bytes =
        size == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(locale.toString(size));
    if (size < kibibyte) {
        return bytes;
    }
    return QStringLiteral("%1 (%2)").arg(locale.formattedDataSize(size), bytes);
}

} // namespace

QString resultToolTip(const std::string& path)
{
    QString tip = forms::visibleText(path);
    const std::optional<engine::FileFacts> facts =
        engine::fileFactsWithin(path, engine::tuning::toolTipFactsPatience);
    if (!facts) {
        return tip;
    }
    const QLocale locale;
    constexpr std::int64_t nsPerMs = 1'000'000;
    const QString modified =
        locale.toString(QDateTime::fromMSecsSinceEpoch(facts->modifiedNs / nsPerMs), QLocale::ShortFormat);
    // A folder's own size is that of its list of names, which tells nothing of what it holds.
    if (path.size() > 1 && path.back() == '/') {
        return tip + QStringLiteral("\nFolder\nModified: %1").arg(modified);
    }
    return tip + QStringLiteral("\nSize: %1\nModified: %2").arg(sizeText(locale, facts->size), modified);
}
