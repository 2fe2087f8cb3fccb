// Vastro finds files by name. The program is built in layers, each a folder and a library:
//   engine/   reading folders: the reader, the read-ahead workers, the kept listings and the
//             name order; every thread and call that waits on a file system;
//   forms/    the small form runtime: run-time errors, handler error rules, message boxes,
//             the event pump and the window's basic controls;
//   fslists/  the drive, folder and file lists over the engine;
//   search/   the walk, a plain object that the window and the printed search each run;
//   window/   Form1, the search window with its controls, handlers and actions on found files,
//             Search and Stop, and the program's command line and printed search.
// This file only reads the command line and starts the event loop with Form1, or prints a search.

#include "engine/EngineThread.h"
#include "engine/StandardDescriptors.h"
#include "window/CommandLine.h"
#include "window/PrintedSearch.h"
#include "window/SystemForm.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

void nameProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vastro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VASTRO_VERSION));
}

// A printed search's standard error is for what the search itself has to say: Qt's notes on the window
// system it does not use are left out, its errors kept.
void keepQtNotesOffStandardError(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "vastro: %s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

// What Qt notes while the window's application starts, held until it is known to have started.
std::vector<std::string>& heldQtNotes()
{
    static std::vector<std::string> notes;
    return notes;
}

// Qt ends the program with an abort when its window system cannot start, as when DISPLAY names no
// server that answers; while the application starts, the program ends with its own words instead,
// and Qt's notes on the plugins it tried are left out.
void endWhenNoDisplayOpens(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        const QByteArray display = qgetenv("DISPLAY");
        std::fprintf(stderr, "vastro: cannot open the display%s%s\n", display.isEmpty() ? "" : " ",
                     display.constData());
        std::_Exit(1);
    }
    heldQtNotes().push_back(qFormatLogMessage(type, context, message).toStdString());
}

void printHeldQtNotes()
{
    qInstallMessageHandler(nullptr);
    for (const std::string& note : heldQtNotes()) {
        std::fprintf(stderr, "vastro: %s\n", note.c_str());
    }
    heldQtNotes().clear();
}

std::vector<std::string> arguments(int argc, char* argv[])
{
    return {argv, argv + argc};
}

int run(int argc, char* argv[])
{
    const std::vector<std::string> given = arguments(argc, argv);
    // Help and the version print without a display, so no window system is started for them.
    if (CommandLine::asksOnlyForText(given)) {
        const QCoreApplication app(argc, argv);
        nameProgram();
        CommandLine().process(app);
        return 0;
    }
    // The folder and the pattern are read as bytes, so that a name that is not UTF-8 comes through, and
    // before any window system starts, so that a wrong command line is told as such without a display.
    const CommandLine::StartRequest request =
        CommandLine::startRequest(given, SystemForm::currentDirectory());
    if (!request.error.empty()) {
        std::fputs(CommandLine::errorLine(request.error).c_str(), stderr);
        return 1;
    }
    // A printed search shows no window and needs no display: its window lives off screen.
    if (request.print) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(keepQtNotesOffStandardError);
    } else if (CommandLine::findsNoDisplay(given)) {
        std::fputs("vastro: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set "
                   "(--print searches without one)\n",
                   stderr);
        return 1;
    } else {
        qInstallMessageHandler(endWhenNoDisplayOpens);
    }

    QApplication app(argc, argv);
    if (!request.print) {
        printHeldQtNotes();
    }
    nameProgram();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vastro.svg")));
    CommandLine().process(app);
    if (request.print) {
        return printSearch(request, stdout, stderr);
    }

    SystemForm window(request.folder);
    // Closed while the start folder was waited for, the window leaves no event loop to end.
    if (!window.showAsAsked(request)) {
        return 0;
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // Before any file is opened, so that none takes the number of a standard descriptor that was closed.
    engine::openStandardDescriptors();
    // Before any thread starts, so that no thread has an arena of its own past the limit.
    engine::limitAllocatorArenas();
    // A search that runs out of memory stops saying so; what runs out before or around it, as opening
    // the start folder under a small limit, ends the program in its own words.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("vastro: Out of memory\n", stderr);
        return 1;
    }
}
