#pragma once

#include <QCommandLineParser>

#include <optional>
#include <string>
#include <vector>

/**
 * The program's command line: "vastro [FOLDER]" starts the window with the lists on FOLDER;
 * --help and --version print and end the program, as Qt programs do.
 */
class CommandLine {
public:
    CommandLine();

    /**
     * Whether arguments (the program's own first) are answered with text alone: help, the version,
     * or the error for an option that neither the program nor Qt knows. Those are printed without a
     * display, before the window's application starts.
     */
    static bool asksOnlyForText(const std::vector<std::string>& arguments);

    /** Handles arguments as QCommandLineParser::process does: help, version and errors print and end. */
    void process(const QCoreApplication& application);

    /**
     * The folder the window starts on, from the raw arguments left once the application took its own:
     * FOLDER, byte for byte, made absolute against current and without "." and ".." steps or links
     * (as far as it exists); current when there is none. Nothing when more than one folder is given.
     */
    static std::optional<std::string> startFolder(const std::vector<std::string>& arguments,
                                                  const std::string& current);

private:
    QCommandLineParser m_parser;
};
