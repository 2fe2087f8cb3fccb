#pragma once

#include "PrintFilters.h"

#include <QCommandLineParser>

#include <optional>
#include <string>
#include <vector>

/**
 * The program's command line: "vastro [--hidden] [--search] [FOLDER [PATTERN]]" starts the window on
 * FOLDER with PATTERN in the pattern box; "vastro --print [--null] [--hidden] [--size SIZE]
 * [--changed-within WHEN] [--changed-before WHEN] FOLDER [PATTERN]" searches without a window and prints
 * what it finds that every filter keeps; --help and --version print and end the
 * program. Qt's own options ("-platform", "-style", ...) are left to Qt.
 */
class CommandLine {
public:
    /** What the command line asks of the program, once help and the version are out of the way. */
    struct StartRequest {
        /** The folder to start in: absolute, byte for byte. */
        std::string folder;
        /** The pattern box's text, byte for byte; nothing leaves the box as it starts. */
        std::optional<std::string> pattern;
        /** Whether the Hidden box starts ticked. */
        bool hidden = false;
        /** Whether Search is clicked once the window is up. */
        bool search = false;
        /** Whether the search runs without a window and prints its results. */
        bool print = false;
        /** Whether printed results each end with a NUL byte rather than a line break. */
        bool nullSeparated = false;
        /** The size and date filters of a printed search; none keeps every file. */
        PrintFilters filters;
        /** Why the command line cannot be followed, for standard error; empty when it can. */
        std::string error;
    };

    CommandLine();

    /**
     * Whether arguments (the program's own first) are answered with text alone: help or the version,
     * printed without a display, before the window's application starts. Arguments the parser refuses
     * are not: startRequest tells why.
     */
    static bool asksOnlyForText(const std::vector<std::string>& arguments);

    /**
     * Reads the application's arguments: help and the version print and end the program with status 0,
     * arguments the parser refuses (as "--hidden=1") print errorLine and end it with status 1.
     */
    void process(const QCoreApplication& application);

    /** The line standard error gets for a command line that cannot be followed for the reason why. */
    static std::string errorLine(const std::string& why);

    /**
     * Whether the window would find no display to open on: no Qt platform is named (QT_QPA_PLATFORM or
     * "-platform") and neither DISPLAY nor WAYLAND_DISPLAY is set. Reads only the environment.
     */
    static bool findsNoDisplay(const std::vector<std::string>& arguments);

    /**
     * The request of the program's arguments as given, Qt's own options and their values read past:
     * the options, FOLDER byte for byte, made absolute against current and without "." and ".." steps
     * or links (as far as it exists; current when none is given), and PATTERN byte for byte. An option
     * that neither the program nor Qt knows (named as given), more than two arguments besides the
     * options, --print without FOLDER, --null or a filter without --print, a filter's value that is no
     * size or time (a duration is taken back from the present moment) or an empty FOLDER make an error.
     */
    static StartRequest startRequest(const std::vector<std::string>& arguments, const std::string& current);

private:
    QCommandLineParser m_parser;
};
