#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace forms {

/** Modal message boxes with the title "Vastro": a note with an OK button, or a question with Yes and No. */
class MessageBox {
public:
    /** The title of every message box of the program. */
    static constexpr const char* title = "Vastro";

    /**
     * Shows text (bytes, shown as UTF-8 with replacement marks where it is not) and returns when the
     * user has closed the box; while boxes are answered automatically it only records the text.
     */
    static void show(const std::string& text);
    /**
     * As show, with details the user may open below the text, select and copy; while boxes are answered
     * automatically it records the text, and the details apart (takeShownDetails).
     */
    static void show(const std::string& text, const std::string& details);
    /** The button of a question that Enter presses. */
    enum class Default { No, Yes };

    /**
     * Asks text with Yes and No buttons, byDefault the one Enter presses and Escape always No, and
     * returns whether the user said Yes; while boxes are answered automatically it records the text and
     * gives the answer set last.
     */
    static bool ask(const std::string& text, Default byDefault = Default::No);

    /** How many boxes the program has shown so far. */
    static std::size_t shownCount();

    /**
     * From now on, boxes open no dialog: each is recorded and answered with OK (a question: No) at once;
     * with automatic false, boxes open as dialogs again.
     */
    static void answerAutomatically(bool automatic = true);
    /** The answer automatic answering gives to questions from now on. */
    static void answerQuestionsWith(bool yes);
    /**
     * From now on, boxes open no dialog and are not recorded: each text goes to writer, and a question
     * gets No, as a program with no window needs; an empty writer ends this.
     */
    static void writeTo(std::function<void(const std::string& text)> writer);
    /** The texts of the boxes answered automatically since the last call, oldest first. */
    static std::vector<std::string> takeShown();
    /** The details of the boxes answered automatically since the last call that had any, oldest first. */
    static std::vector<std::string> takeShownDetails();
};

} // namespace forms
