#pragma once

#include "Control.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

class QLabel;
class QTimer;

namespace forms {

/**
 * A caption that sizes itself to its text when it is painted. Control characters in it show as
 * visible symbols.
 */
class Label : public Control {
    Q_OBJECT

public:
    explicit Label(QWidget* container);

    /** The caption as bytes; shown as UTF-8 with replacement marks where it is not. */
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string_view caption);

    /**
     * From now on, a caption too long for the container is shown as a path elided in its middle
     * (see elidePath), ending as far from the container's right edge as the label starts from its
     * left, with the whole caption as a tooltip; caption() stays whole, but for a caption longer than
     * twice pathEndBytes, which keeps only that much of each end, with "…" between them. Screen readers
     * read the whole caption as the label's name.
     */
    void elidePathToFit() { m_elidePath = true; }

    /**
     * How much of each end of a very long path a label that elides paths keeps: far more than any room
     * shows (elidePath takes at most two characters a pixel from each end), and little to copy at
     * each step of a walk down a chain of folders thousands deep.
     */
    static constexpr std::size_t pathEndBytes = std::size_t{32} * 1024;

    /**
     * From now on, screen readers read the label as lead followed by its caption, without blanks at
     * either end, told at once of a change but at most once every interval: changes within an
     * interval are told together when it ends, with the latest caption.
     */
    void announceAs(const QString& lead, std::chrono::milliseconds interval);
    /**
     * Tells screen readers of the caption at once, whatever the interval, as for a count that has
     * stopped changing; the interval counts again from now. Does nothing before announceAs.
     */
    void announceNow();

protected:
    void syncWidget() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString announcedName() const;
    void updateAnnouncement();
    void announceLatest();

    QLabel* m_label;
    std::string m_caption;
    bool m_elidePath = false;
    QString m_lead;
    std::chrono::milliseconds m_interval{0};
    QTimer* m_announceLater = nullptr;
    QElapsedTimer m_sinceAnnounced;
};

} // namespace forms
