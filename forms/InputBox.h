#pragma once

#include <optional>
#include <string>

namespace forms {

/** A modal box with the title "Vastro" that asks the user to edit one line of text. */
class InputBox {
public:
    /**
     * Shows prompt over a box holding text (bytes, shown as UTF-8 with replacement marks where they
     * are not) with selectLength characters selected from selectStart, and returns the text as the
     * user left it, as UTF-8, when the user pressed OK; nothing when the user cancelled. While an
     * answer is set with answerNextWith, no box opens and that answer is given.
     */
    static std::optional<std::string> edit(const std::string& prompt, const std::string& text,
                                           int selectStart, int selectLength);

    /**
     * Makes the next edit not given an answer yet give answer at once, recording what it was asked; each
     * call sets the answer of one edit more.
     */
    static void answerNextWith(std::optional<std::string> answer);
    /** The text the last edit answered automatically was given, and its selection, as "[start,length]". */
    static std::string lastAsked();
};

} // namespace forms
