#pragma once

#include "Control.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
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
     * left, with the whole caption as a tooltip; caption() stays whole.
     */
    void elidePathToFit() { m_elidePath = true; }

    /**
     * From now on, screen readers read the label as lead followed by its caption, without blanks at
     * either end, told at once of a change but at most once every interval: changes within an
     * interval are told together when it ends, with the latest caption.
     */
    void announceAs(const QString& lead, std::chrono::milliseconds interval);

protected:
    void syncWidget() override;

private:
    QString announcedName() const;
    void updateAnnouncement();
    void announceNow();

    QLabel* m_label;
    std::string m_caption;
    bool m_elidePath = false;
    QString m_lead;
    std::chrono::milliseconds m_interval{0};
    QTimer* m_announceLater = nullptr;
    QElapsedTimer m_sinceAnnounced;
};

} // namespace forms
