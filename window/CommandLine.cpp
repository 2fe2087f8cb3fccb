#include "CommandLine.h"

#include "engine/RealPath.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

// How long the start folder's file system may take to tell its real path: a local disk or a live
// share answers well within it.
constexpr std::chrono::milliseconds startFolderPatience{1000};

QStringList qtArguments(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments) {
        list.append(QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size())));
    }
    return list;
}

// The arguments that are not options, as the parser tells them apart: after "--" everything is one,
// before it "-" alone is one and anything else that starts with "-" is an option.
std::vector<std::string> positionalArguments(const std::vector<std::string>& arguments)
{
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            positional.push_back(argument);
        }
    }
    return positional;
}

std::string absoluteFolder(const std::string& folder, const std::string& current)
{
    std::filesystem::path path(folder);
    if (path.is_relative()) {
        path = std::filesystem::path(current) / path;
    }
    // Folders are opened without following links, so the start folder is taken by its real path,
    // as far as its file system answers in a moment: the window is not up yet.
    std::string normal = engine::realPathWithin(path.string(), startFolderPatience);
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

} // namespace

CommandLine::CommandLine()
{
    m_parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Finds files by name in a folder and every folder below it."));
    // "-platform" is one option, as Qt's own options are written, not eight letters.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    m_parser.addOptions({
        {QStringLiteral("hidden"),
         QCoreApplication::translate("CommandLine", "Tick Hidden: search hidden files and folders too.")},
        {QStringLiteral("search"),
         QCoreApplication::translate("CommandLine", "Start the search as soon as the window is up.")},
        {QStringLiteral("print"),
         QCoreApplication::translate("CommandLine",
                                     "Show no window: search FOLDER and print each file found on a line "
                                     "of its own; folders that cannot be read are named on standard "
                                     "error, and the exit status is then 1.")},
        {QStringLiteral("null"),
         QCoreApplication::translate("CommandLine",
                                     "With --print, end each file with a NUL byte, not a line break.")},
    });
    // The usage line reads "[FOLDER [PATTERN]]": a pattern comes only after a folder.
    m_parser.addPositionalArgument(
        QStringLiteral("folder"),
        QCoreApplication::translate("CommandLine",
                                    "The folder to start in; the current folder when none is given."),
        QStringLiteral("[FOLDER"));
    m_parser.addPositionalArgument(
        QStringLiteral("pattern"),
        QCoreApplication::translate("CommandLine",
                                    "The pattern to search for, as in the pattern box; *.* when "
                                    "none is given."),
        QStringLiteral("[PATTERN]]"));
}

bool CommandLine::asksOnlyForText(const std::vector<std::string>& arguments)
{
    CommandLine commandLine;
    QCommandLineParser& parser = commandLine.m_parser;
    if (!parser.parse(qtArguments(arguments))) {
        // The options of Qt's own that the window's application takes out of the arguments itself.
        static const QStringList qtOptions = {
            QStringLiteral("platform"),
            QStringLiteral("platformpluginpath"),
            QStringLiteral("platformtheme"),
            QStringLiteral("plugin"),
            QStringLiteral("qwindowgeometry"),
            QStringLiteral("qwindowicon"),
            QStringLiteral("qwindowtitle"),
            QStringLiteral("reverse"),
            QStringLiteral("session"),
            QStringLiteral("display"),
            QStringLiteral("geometry"),
            QStringLiteral("style"),
            QStringLiteral("stylesheet"),
            QStringLiteral("widgetcount"),
            QStringLiteral("qmljsdebugger"),
            QStringLiteral("nograb"),
            QStringLiteral("dograb"),
            QStringLiteral("sync"),
            QStringLiteral("name"),
            QStringLiteral("title"),
            QStringLiteral("visual"),
        };
        const QStringList unknown = parser.unknownOptionNames();
        return std::any_of(unknown.begin(), unknown.end(),
                           [](const QString& option) { return !qtOptions.contains(option); });
    }
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
           parser.isSet(QStringLiteral("version"));
}

void CommandLine::process(const QCoreApplication& application)
{
    m_parser.process(application);
}

bool CommandLine::asksToPrint(const std::vector<std::string>& arguments)
{
    CommandLine commandLine;
    // Qt's own options are still in the arguments and unknown here; the parser reads past them.
    commandLine.m_parser.parse(qtArguments(arguments));
    return commandLine.m_parser.isSet(QStringLiteral("print"));
}

CommandLine::StartRequest CommandLine::startRequest(const std::vector<std::string>& arguments,
                                                    const std::string& current)
{
    CommandLine commandLine;
    const QCommandLineParser& parser = commandLine.m_parser;
    commandLine.m_parser.parse(qtArguments(arguments));
    StartRequest request;
    request.hidden = parser.isSet(QStringLiteral("hidden"));
    request.search = parser.isSet(QStringLiteral("search"));
    request.print = parser.isSet(QStringLiteral("print"));
    request.nullSeparated = parser.isSet(QStringLiteral("null"));

    const std::vector<std::string> positional = positionalArguments(arguments);
    if (positional.size() > 2) {
        request.error = "give at most a folder and a pattern";
    } else if (request.print && positional.empty()) {
        request.error = "--print needs the folder to search";
    } else if (request.nullSeparated && !request.print) {
        request.error = "--null goes with --print";
    }
    if (!request.error.empty()) {
        return request;
    }
    request.folder = positional.empty() ? current : absoluteFolder(positional.front(), current);
    if (positional.size() == 2) {
        request.pattern = positional.back();
    }
    return request;
}
