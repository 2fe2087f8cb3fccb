#pragma once

#include "Control.h"

#include <string>

class QLineEdit;

namespace forms {

/** A one-line editable text box; Change follows every change of its text, by the user or the program. */
class TextBox : public Control {
    Q_OBJECT

public:
    explicit TextBox(QWidget* container);

    /** The text as bytes (UTF-8 for what the user types). */
    const std::string& text() const { return m_text; }
    void setText(std::string text);

    /** The number of characters of the shown text. */
    int length() const;

    /** The selection's length, in characters of the shown text. */
    int selLength() const { return m_selLength; }
    /** Puts the caret at start (at most the end of the text) and selects nothing; raises error 5 below 0. */
    void setSelStart(int start);
    /**
     * Selects length characters from the selection start, as far as the text reaches; raises
     * error 5 below 0.
     */
    void setSelLength(int length);

    /** Makes the box refuse files dropped on it, which would put their paths into its text. */
    void refuseDroppedFiles() { m_refusesFiles = true; }

    void setChangeHandler(EventHandler handler) { m_change = std::move(handler); }
    /** Runs handler when Enter or Return is pressed in the box. */
    void setEnterHandler(EventHandler handler) { m_enter = std::move(handler); }

protected:
    void syncWidget() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSelectionFromWidget();
    // Puts the selected part of the text on the clipboard as its bytes, which a copy through the shown
    // text would turn into replacement marks where they are not UTF-8.
    void copySelectedBytes();

    QLineEdit* m_edit;
    std::string m_text;
    int m_selStart = 0;
    int m_selLength = 0;
    bool m_selectionPending = false;
    bool m_refusesFiles = false;
    EventHandler m_change;
    EventHandler m_enter;
};

} // namespace forms
