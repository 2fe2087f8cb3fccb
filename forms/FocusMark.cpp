/*
 * Compares the widget focused now with the one held since construction, null once destroyed.
 */
#include "FocusMark.h"

#include <QApplication>

namespace forms {

FocusMark::FocusMark()
    : m_focused(QApplication::focusWidget())
{
}

FocusMark::~FocusMark() = default;

bool FocusMark::moved() const
{
    return QApplication::focusWidget() != m_focused.data();
}

} // namespace forms
