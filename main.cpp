// Vastro finds files by name. The program is built in layers, each a folder and a library:
//   engine/   reading folders: the reader, the read-ahead workers, the kept listings and the
//             name order; every thread and call that waits on a file system;
//   forms/    the small form runtime: run-time errors, handler error rules, message boxes,
//             the event pump and the window's basic controls;
//   fslists/  the drive, folder and file lists over the engine;
//   search/   Search and Stop, and the walk that fills the result list;
//   window/   Form1, the search window with its controls, handlers and actions on found files,
//             and the program's command line.
// This file only reads the command line and starts the event loop with Form1, or prints a search.

#include "window/CommandLine.h"
#include "window/PrintedSearch.h"
#include "window/SystemForm.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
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

std::vector<std::string> arguments(int argc, char* argv[])
{
    return {argv, argv + argc};
}

} // namespace

int main(int argc, char* argv[])
{
    // Help and the version print without a display, so no window system is started for them.
    if (CommandLine::asksOnlyForText(arguments(argc, argv))) {
        const QCoreApplication app(argc, argv);
        nameProgram();
        CommandLine().process(app);
        return 0;
    }
    // A printed search shows no window and needs no display: its window lives off screen.
    const bool printing = CommandLine::asksToPrint(arguments(argc, argv));
    if (printing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(keepQtNotesOffStandardError);
    }

    QApplication app(argc, argv);
    nameProgram();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vastro.svg")));
    CommandLine().process(app);
    // The application has taken its own options out of argv; the folder and the pattern are read from
    // what is left, as bytes, so that a name that is not UTF-8 comes through.
    const CommandLine::StartRequest request =
        CommandLine::startRequest(arguments(argc, argv), SystemForm::currentDirectory());
    if (!request.error.empty()) {
        std::fprintf(stderr, "vastro: %s; see vastro --help\n", request.error.c_str());
        return 1;
    }
    if (printing) {
        return printSearch(request, stdout, stderr);
    }

    SystemForm window(request.folder);
    // Closed while the start folder was waited for, the window leaves no event loop to end.
    if (!window.showAsAsked(request)) {
        return 0;
    }
    return QApplication::exec();
}
