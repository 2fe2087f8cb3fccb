#include "CommandLine.h"

#include "engine/RealPath.h"
#include "engine/Tuning.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

QStringList qtArguments(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments) {
        list.append(QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size())));
    }
    return list;
}

// The options of Qt's own that the window's application takes out of the arguments itself, and
// whether the next argument is the option's value.
struct QtOption {
    std::string_view name;
    bool takesValue;
};
constexpr QtOption qtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"qmljsdebugger", true},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"name", true},
    {"title", true},
    {"visual", true},
};

// The Qt option an argument names, written with one dash or two; "-style=fusion" holds its value.
const QtOption* qtOptionOf(std::string_view argument)
{
    if (argument.size() < 2 || argument.front() != '-') {
        return nullptr;
    }
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    const bool valueWithin = argument.find('=') != std::string_view::npos;
    argument = argument.substr(0, argument.find('='));
    const auto* const option =
        std::find_if(std::begin(qtOptions), std::end(qtOptions),
                     [argument](const QtOption& known) { return known.name == argument; });
    if (option == std::end(qtOptions) || (valueWithin && !option->takesValue)) {
        return nullptr;
    }
    return option;
}

// The program's options that take a value, the filters of a printed search.
constexpr std::string_view sizeOption = "size";
constexpr std::string_view changedWithinOption = "changed-within";
constexpr std::string_view changedBeforeOption = "changed-before";
constexpr std::string_view valueOptions[] = {sizeOption, changedWithinOption, changedBeforeOption};

// The option an argument names, without its dashes and value.
std::string_view optionName(std::string_view argument)
{
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    return argument.substr(0, argument.find('='));
}

// Whether the argument after an option is its value, as for "--size -10k" and Qt's "-style fusion".
bool takesNextArgument(std::string_view argument)
{
    if (argument.find('=') != std::string_view::npos) {
        return false;
    }
    if (const QtOption* qt = qtOptionOf(argument); qt != nullptr) {
        return qt->takesValue;
    }
    return std::find(std::begin(valueOptions), std::end(valueOptions), optionName(argument)) !=
           std::end(valueOptions);
}

// The arguments that are not options, as the parser tells them apart: after "--" everything is one,
// before it "-" alone is one, anything else that starts with "-" is an option and so is the value
// that follows an option that takes one.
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
        } else if (takesNextArgument(argument)) {
            ++i;
        }
    }
    return positional;
}

// Whether Qt's "-platform" is given before the options end.
bool namesAPlatform(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        const QtOption* qt = qtOptionOf(arguments[i]);
        if (qt != nullptr && qt->name == "platform") {
            return true;
        }
    }
    return false;
}

// The options of arguments as given that neither the program nor Qt knows, each once; unknown holds
// their names as the parser read them, without dashes or values.
std::vector<std::string> unknownOptionsAsGiven(const std::vector<std::string>& arguments,
                                               const QStringList& unknown)
{
    std::vector<std::string> given;
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument.front() != '-') {
            continue;
        }
        if (takesNextArgument(argument)) {
            ++i;
            continue;
        }
        if (qtOptionOf(argument) != nullptr) {
            continue;
        }
        const std::string_view name = optionName(argument);
        const QString qtName = QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
        if (unknown.contains(qtName) && std::find(given.begin(), given.end(), argument) == given.end()) {
            given.push_back(argument);
        }
    }
    return given;
}

// Why options are refused, naming each as it was written: a pattern or folder that starts with a
// dash reads as one, and the way to give it is the likeliest fix.
std::string unknownOptionsError(const std::vector<std::string>& options)
{
    std::string why = options.size() == 1 ? "unknown option " : "unknown options ";
    for (std::size_t i = 0; i < options.size(); ++i) {
        why += (i == 0 ? "'" : ", '") + options[i] + "'";
    }
    return why + " (a folder or pattern that starts with '-' goes after '--')";
}

// The values given for the option name, byte for byte.
std::vector<std::string> valuesOf(const QCommandLineParser& parser, std::string_view name)
{
    std::vector<std::string> values;
    for (const QString& value :
         parser.values(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())))) {
        values.push_back(value.toLocal8Bit().toStdString());
    }
    return values;
}

// The filters the arguments give, measured from now; why not, naming the value as given, when one is
// not a size or a time.
std::string readFilters(const QCommandLineParser& parser, std::int64_t nowNs, PrintFilters& filters)
{
    for (const std::string& value : valuesOf(parser, sizeOption)) {
        const std::optional<SizeLimit> limit = sizeLimitOf(value);
        if (!limit) {
            return "--size takes a sign, a number and a unit (+1M, -10k, 500b, 4Ki), not '" + value + "'";
        }
        filters.sizes.push_back(*limit);
    }
    for (const auto& [name, side] : {std::pair{changedWithinOption, TimeLimit::Side::After},
                                     std::pair{changedBeforeOption, TimeLimit::Side::Before}}) {
        for (const std::string& value : valuesOf(parser, name)) {
            const std::optional<TimeLimit> limit = timeLimitOf(value, side, nowNs);
            if (!limit) {
                return "--" + std::string(name) +
                       " takes a duration (10h, 2d, 2weeks) or a date (2026-12-01, '2026-12-01 10:00:00', "
                       "2026-12-01T10:00:00Z), not '" +
                       value + "'";
            }
            filters.times.push_back(*limit);
        }
    }
    return {};
}

// The first option of the arguments that takes a value and is the last argument, so that it has none.
std::optional<std::string> optionWithoutValue(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() >= 2 && argument.front() == '-' && takesNextArgument(argument)) {
            if (i + 1 == arguments.size()) {
                return argument;
            }
            ++i;
        }
    }
    return std::nullopt;
}

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

std::string absoluteFolder(const std::string& folder, const std::string& current)
{
    std::filesystem::path path(folder);
    if (path.is_relative()) {
        path = std::filesystem::path(current) / path;
    }
    // Folders are opened without following links, so the start folder is taken by its real path,
    // as far as its file system answers in a moment: the window is not up yet.
    std::string normal = engine::realPathWithin(path.string(), engine::tuning::startFolderPatience);
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

} // namespace

CommandLine::CommandLine()
{
    m_parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Finds files by name in a folder and every folder below it.\n"
                       "\n"
                       "A pattern is one or more parts split by ';', for example:\n"
                       "  *.c;*.h            files whose name matches (* any run, ? one character)\n"
                       "  build/             folders named build\n"
                       "  !node_modules/     not into folders named node_modules\n"
                       "  src/*.c            .c files in folders named src\n"
                       "  docs/**/*.md       ** stands for any number of folders\n"
                       "  /tests/*.py        a leading / starts at FOLDER\n"
                       "  !/build/           not into FOLDER's own build folder"));
    // "-platform" is one option, as Qt's own options are written, not eight letters.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Help lists what this program takes; Qt's own options are Qt's to tell of, so there is no "--help-all".
    m_parser.addOption(QCommandLineOption(
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("CommandLine", "Displays help on the command line options.")));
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
        {QString::fromLatin1(sizeOption.data(), static_cast<qsizetype>(sizeOption.size())),
         QCoreApplication::translate("CommandLine",
                                     "With --print, only files of this size: +1M at least, -10k at most, "
                                     "500b exactly; b, k, m, g, t count in 1000s, ki, mi, gi, ti in "
                                     "1024s. Folders are left out."),
         QStringLiteral("size")},
        {QString::fromLatin1(changedWithinOption.data(), static_cast<qsizetype>(changedWithinOption.size())),
         QCoreApplication::translate("CommandLine",
                                     "With --print, only what was changed after this: a duration back "
                                     "from now (10h, 2d, 35min, 2weeks) or a date (2026-12-01, "
                                     "\"2026-12-01 10:00:00\" in local time, or 2026-12-01T10:00:00Z)."),
         QStringLiteral("when")},
        {QString::fromLatin1(changedBeforeOption.data(), static_cast<qsizetype>(changedBeforeOption.size())),
         QCoreApplication::translate("CommandLine",
                                     "With --print, only what was changed before this, said as for "
                                     "--changed-within. Filters may be given more than once: all must "
                                     "hold."),
         QStringLiteral("when")},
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
    // A command line the parser refuses is answered by startRequest's error, or by process once Qt has
    // taken its own options out.
    if (!parser.parse(qtArguments(arguments))) {
        return false;
    }
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"));
}

void CommandLine::process(const QCoreApplication& application)
{
    if (!m_parser.parse(application.arguments())) {
        std::string why = m_parser.errorText().toStdString();
        // The parser writes a sentence; here it is the middle of one.
        if (!why.empty() && why.back() == '.') {
            why.pop_back();
        }
        if (!why.empty()) {
            why.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(why.front())));
        }
        std::fputs(errorLine(why).c_str(), stderr);
        std::exit(1);
    }
    if (m_parser.isSet(QStringLiteral("help"))) {
        m_parser.showHelp(0);
    }
    if (m_parser.isSet(QStringLiteral("version"))) {
        m_parser.showVersion();
    }
}

std::string CommandLine::errorLine(const std::string& why)
{
    return "vastro: " + why + "; see vastro --help\n";
}

bool CommandLine::findsNoDisplay(const std::vector<std::string>& arguments)
{
    // A platform named is Qt's to open, even one that needs no display.
    if (isSet("QT_QPA_PLATFORM") || namesAPlatform(arguments)) {
        return false;
    }
    return !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY");
}

CommandLine::StartRequest CommandLine::startRequest(const std::vector<std::string>& arguments,
                                                    const std::string& current)
{
    CommandLine commandLine;
    const QCommandLineParser& parser = commandLine.m_parser;
    const bool parsed = commandLine.m_parser.parse(qtArguments(arguments));
    StartRequest request;
    request.hidden = parser.isSet(QStringLiteral("hidden"));
    request.search = parser.isSet(QStringLiteral("search"));
    request.print = parser.isSet(QStringLiteral("print"));
    request.nullSeparated = parser.isSet(QStringLiteral("null"));

    const std::vector<std::string> positional = positionalArguments(arguments);
    // Qt's own options are unknown to the parser too; they are Qt's to take.
    const std::vector<std::string> unknown =
        parsed ? std::vector<std::string>{} : unknownOptionsAsGiven(arguments, parser.unknownOptionNames());
    if (!unknown.empty()) {
        request.error = unknownOptionsError(unknown);
    } else if (positional.size() > 2) {
        request.error = "give at most a folder and a pattern";
    } else if (request.print && positional.empty()) {
        request.error = "--print needs the folder to search";
    } else if (request.nullSeparated && !request.print) {
        request.error = "--null goes with --print";
    } else if (const std::optional<std::string> bare = optionWithoutValue(arguments)) {
        request.error = "'" + *bare + "' needs a value";
    } else if (const auto filter = std::find_if(std::begin(valueOptions), std::end(valueOptions),
                                                [&parser](std::string_view name) {
                                                    return parser.isSet(QString::fromLatin1(
                                                        name.data(), static_cast<qsizetype>(name.size())));
                                                });
               filter != std::end(valueOptions) && !request.print) {
        // The window's list narrows what it found through its own menu.
        request.error = "--" + std::string(*filter) + " goes with --print";
    } else if (!positional.empty() && positional.front().empty()) {
        // As an unset variable leaves it: taken as the current folder, it would search what was not asked.
        request.error = "an empty argument names no folder (the current one is '.')";
    }
    if (request.error.empty()) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        request.error = readFilters(parser, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(),
                                    request.filters);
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
