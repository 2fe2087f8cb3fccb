#pragma once

#include "PatternHistory.h"
#include "forms/TextBox.h"

#include <QObject>

/**
 * Up and Down in the pattern box: Up puts the pattern searched before the one shown in the box,
 * Down the one searched after it, and Down past the newest what was being typed. The box's text is
 * written as the program writes it, so the file list takes the pattern as it takes a typed one.
 */
class PatternRecall : public QObject {
    Q_OBJECT

public:
    /** Watches the keys of box, which must outlive this. */
    explicit PatternRecall(forms::TextBox& box);

    /** A search starts with the box's pattern: it joins the history. */
    void searched();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const std::string& pattern);

    forms::TextBox& m_box;
    PatternHistory m_history;
};
