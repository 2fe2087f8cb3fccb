// Vastro finds files by name. The program is built in layers, each a folder and a library:
//   engine/   reading folders: the reader, the read-ahead workers, the kept listings and the
//             name order; every thread and call that waits on a file system;
//   forms/    the small form runtime: run-time errors, handler error rules, message boxes,
//             the event pump and the window's basic controls;
//   fslists/  the drive, folder and file lists over the engine;
//   search/   Search and Stop, and the walk that fills the result list;
//   window/   Form1, the search window with its controls, handlers and actions on found files,
//             and the program's command line.
// This file only reads the command line and starts the event loop with Form1.

#include "window/CommandLine.h"
#include "window/SystemForm.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

void nameProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vastro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VASTRO_VERSION));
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

    QApplication app(argc, argv);
    nameProgram();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vastro.xpm")));
    CommandLine().process(app);
    // The application has taken its own options out of argv; the folder is read from what is left,
    // as bytes, so that a name that is not UTF-8 comes through.
    const std::optional<std::string> startFolder =
        CommandLine::startFolder(arguments(argc, argv), SystemForm::currentDirectory());
    if (!startFolder) {
        std::fputs("vastro: give at most one folder; see vastro --help\n", stderr);
        return 1;
    }

    SystemForm window(*startFolder);
    // Closed while the start folder was waited for, the window leaves no event loop to end.
    if (!window.showAndOpenStartFolder()) {
        return 0;
    }
    return QApplication::exec();
}
