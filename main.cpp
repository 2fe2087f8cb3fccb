// Vastro finds files by name. The program is built in layers, each a folder and a library:
//   forms/    the small form runtime: run-time errors, handler error rules, message boxes,
//             the event pump and the window's basic controls;
//   fslists/  the drive, folder and file lists, the program's only view of the file system;
//   search/   Search and Stop, and the walk that fills the result list;
//   window/   Form1, the search window with its controls and handlers.
// This file only starts the event loop with Form1.

#include "window/SystemForm.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vastro"));
    QApplication::setApplicationVersion(QStringLiteral(VASTRO_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vastro.xpm")));

    SystemForm window(SystemForm::currentDirectory());
    window.form().show();
    return QApplication::exec();
}
