#pragma once

#include <QPointer>
#include <QWidget>

namespace forms {

/** Where the keyboard focus was when the mark was made, to tell later whether it has moved. */
class FocusMark {
public:
    FocusMark();
    // Out of line: clang's analyzer, following a QPointer's destructor inline through a window's own
    // destructor, takes its reference count's release for a second delete.
    ~FocusMark();
    FocusMark(const FocusMark&) = delete;
    FocusMark& operator=(const FocusMark&) = delete;

    /** Whether the focus is now on another widget, or on none, than when the mark was made. */
    bool moved() const;

private:
    QPointer<QWidget> m_focused;
};

} // namespace forms
