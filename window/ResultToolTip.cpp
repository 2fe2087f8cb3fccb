#include "ResultToolTip.h"

#include "engine/ResultOrder.h"
#include "forms/TextCodec.h"

#include <QDateTime>
#include <QLocale>

#include <chrono>

namespace {

// A moment the window may wait for a tooltip: a file on a share that went away costs no more.
constexpr std::chrono::milliseconds factsPatience{150};

} // namespace

QString resultToolTip(const std::string& path)
{
    QString tip = forms::visibleText(path);
    const std::optional<engine::FileFacts> facts = engine::fileFactsWithin(path, factsPatience);
    if (!facts) {
        return tip;
    }
    const QLocale locale;
    constexpr std::int64_t nsPerMs = 1'000'000;
    tip += QStringLiteral("\nSize: %1 (%2 bytes)\nModified: %3")
               .arg(locale.formattedDataSize(facts->size), locale.toString(facts->size),
                    locale.toString(QDateTime::fromMSecsSinceEpoch(facts->modifiedNs / nsPerMs),
                                    QLocale::ShortFormat));
    return tip;
}
