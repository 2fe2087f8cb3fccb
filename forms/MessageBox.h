#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace forms {

/** Modal message boxes with an OK button and the title "Vastro". */
class MessageBox {
public:
    /** The title of every message box of the program. */
    static constexpr const char* title = "Vastro";

    /**
     * Shows text (bytes, shown as UTF-8 with replacement marks where it is not) and returns when the
     * user has closed the box; while boxes are answered automatically it only records the text.
     */
    static void show(const std::string& text);

    /** How many boxes the program has shown so far. */
    static std::size_t shownCount();

    /** From now on, boxes open no dialog: each is recorded and answered with OK at once. */
    static void answerAutomatically();
    /** The texts of the boxes answered automatically since the last call, oldest first. */
    static std::vector<std::string> takeShown();
};

} // namespace forms
