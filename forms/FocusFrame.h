#pragma once

#include <QEvent>
#include <QFocusEvent>

class QFrame;

namespace forms {

/**
 * Draws a frame in the highlight colour over the border of frame, for a list that has the
 * keyboard focus; call it after the frame has painted itself.
 */
void paintFocusFrame(QFrame& frame);

/** A list view of type View that shows a focus frame (see paintFocusFrame) while it has the focus. */
template <typename View> class FocusFramed : public View {
public:
    using View::View;

protected:
    bool event(QEvent* event) override
    {
        const bool handled = View::event(event);
        if (event->type() == QEvent::Paint && View::hasFocus()) {
            paintFocusFrame(*this);
        }
        return handled;
    }

    void focusInEvent(QFocusEvent* event) override
    {
        View::focusInEvent(event);
        View::update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        View::focusOutEvent(event);
        View::update();
    }
};

} // namespace forms
