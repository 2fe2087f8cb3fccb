#pragma once

class QFrame;

namespace forms {

/**
 * Draws a frame in the highlight colour over the border of frame, for a list that has the
 * keyboard focus; call it after the frame has painted itself.
 */
void paintFocusFrame(QFrame& frame);

} // namespace forms
