#pragma once

#include <QFont>
#include <QString>

class QScreen;

namespace forms {

/**
 * Room for a text: its lines of words wrap at width pixels, or, where it holds a word wider than that
 * (a path), at that word's width up to widest pixels; it takes at most lines lines, each of its
 * paragraphs at most paragraphLines and each word at most wordLines (none: as many as the whole).
 */
struct TextRoom {
    int width = 0;
    int widest = 0;
    int lines = 0;
    int paragraphLines = 0;
    int wordLines = 0;
};

/** A text broken into lines that fit a room. */
struct FittedText {
    /** The lines, each ended by a line break but the last. */
    QString text;
    /** The width of the widest line, in pixels. */
    int width = 0;
    /** Whether the lines show all of the text, elided nowhere. */
    bool whole = true;
};

/**
 * Text as its lines fit room in font: each line wraps at blanks; a word too wide for a line, as a
 * long path is, breaks after a "/" or else anywhere, and one that would take more lines than the
 * room gives a word is elided in its middle as elidePath elides a path, keeping its start and its last
 * component; where the lines of a paragraph, or of the whole, are more than the room takes, those in the
 * middle give way to one "…".
 */
FittedText fitText(const QString& text, const QFont& font, TextRoom room);

/**
 * The room for the text of a box on screen that is as wide as its text and chrome pixels more and as
 * tall as its text and reserved pixels more (frame, buttons, margins), in the way a message box wraps
 * its text: at half the screen's width, up to a wider limit for a text with a long word.
 */
TextRoom boxTextRoom(const QScreen& screen, const QFont& font, int chrome, int reserved);

/** The screen a box without a parent window opens on: the one under the pointer, else the primary one. */
QScreen* boxScreen();

/**
 * Text fitted as a tooltip shown on screen in the tooltip font (fitText, with all of the screen as
 * room), as markup that shows it as it is where a tooltip would take it for markup; text unchanged
 * when there is no screen.
 */
QString toolTipText(const QString& text, const QScreen* screen);

} // namespace forms
