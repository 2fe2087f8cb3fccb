// Runs GoogleTest inside a QApplication, with message boxes answered without a dialog opening.

#include "forms/MessageBox.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    forms::MessageBox::answerAutomatically();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
