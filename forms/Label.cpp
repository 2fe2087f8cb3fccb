#include "Label.h"

#include "PathElision.h"
#include "TextCodec.h"
#include "TextFitting.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace forms {

Label::Label(QWidget* container)
    : Control(new QLabel(container))
    , m_label(static_cast<QLabel*>(widget()))
{
    m_label->setTextFormat(Qt::PlainText);
    scheduleSync();
}

namespace {

// Whether byte continues a character of UTF-8, so that a cut before it would split the character.
bool continuesCharacter(char byte)
{
    constexpr unsigned char continuationMask = 0xC0;
    constexpr unsigned char continuation = 0x80;
    return (static_cast<unsigned char>(byte) & continuationMask) == continuation;
}

} // namespace

void Label::setCaption(std::string_view caption)
{
    if (caption == m_caption) {
        return;
    }
    if (m_elidePath && caption.size() > 2 * pathEndBytes) {
        std::size_t headEnd = pathEndBytes;
        while (headEnd > 0 && continuesCharacter(caption[headEnd])) {
            --headEnd;
        }
        std::size_t tailStart = caption.size() - pathEndBytes;
        while (tailStart < caption.size() && continuesCharacter(caption[tailStart])) {
            ++tailStart;
        }
        m_caption.assign(caption.substr(0, headEnd));
        m_caption.append("\xE2\x80\xA6");
        m_caption.append(caption.substr(tailStart));
    } else {
        m_caption.assign(caption);
    }
    scheduleSync();
}

void Label::announceAs(const QString& lead, std::chrono::milliseconds interval)
{
    m_lead = lead;
    m_interval = interval;
    if (m_announceLater == nullptr) {
        m_announceLater = new QTimer(m_label);
        m_announceLater->setSingleShot(true);
        // A coarse timer may end early, and the change would wait another interval.
        m_announceLater->setTimerType(Qt::PreciseTimer);
        connect(m_announceLater, &QTimer::timeout, this, &Label::announceLatest);
    }
    m_sinceAnnounced.invalidate();
    scheduleSync();
}

void Label::updateAnnouncement()
{
    if (m_announceLater == nullptr || m_announceLater->isActive() ||
        announcedName() == m_label->accessibleName()) {
        return;
    }
    const qint64 since = m_sinceAnnounced.isValid() ? m_sinceAnnounced.elapsed() : m_interval.count();
    if (since >= m_interval.count()) {
        announceLatest();
    } else {
        m_announceLater->start(std::chrono::milliseconds(m_interval.count() - since));
    }
}

QString Label::announcedName() const
{
    return (m_lead + visibleText(m_caption).trimmed()).trimmed();
}

void Label::announceNow()
{
    if (m_announceLater == nullptr) {
        return;
    }
    m_announceLater->stop();
    announceLatest();
}

void Label::announceLatest()
{
    const QString name = announcedName();
    if (name != m_label->accessibleName()) {
        // Setting the name tells screen readers of the change.
        m_label->setAccessibleName(name);
        m_sinceAnnounced.start();
    }
}

bool Label::eventFilter(QObject* watched, QEvent* event)
{
    // The label shows its tooltip, the whole path, itself: a widget's own tooltip would be read again as
    // its description. It is fitted to the screen when it is shown, not at each step of a walk.
    if (watched == m_label && event->type() == QEvent::ToolTip && m_elidePath) {
        const QString whole = visibleText(m_caption);
        if (whole.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               toolTipText(whole, m_label->screen()), m_label);
        }
        return true;
    }
    return Control::eventFilter(watched, event);
}

void Label::syncWidget()
{
    updateAnnouncement();
    const QString whole = visibleText(m_caption);
    const QWidget* container = m_label->parentWidget();
    if (m_elidePath && container != nullptr) {
        const int room = container->width() - 2 * m_label->x() - 2 * m_label->margin();
        m_label->setText(elidePath(whole, m_label->fontMetrics(), room));
        // A screen reader reads the whole path, and once: the label shows its tooltip itself, as a
        // widget's own tooltip would be read again as its description.
        if (m_announceLater == nullptr) {
            m_label->setAccessibleName(whole);
        }
        m_label->adjustSize();
        // The label's own size may run a pixel past the width of its text.
        m_label->resize(std::min(m_label->width(), room), m_label->height());
        return;
    }
    m_label->setText(whole);
    m_label->adjustSize();
}

} // namespace forms
