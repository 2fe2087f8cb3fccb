// Runs GoogleTest inside a QApplication, with message boxes answered without a dialog opening.

#include "forms/EventPump.h"
#include "forms/MessageBox.h"
#include "forms/SyncBatch.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    forms::MessageBox::answerAutomatically();
    // Every yield of a walk pumps, so that a test can choose the moment its clicks run.
    forms::setPumpInterval(std::chrono::microseconds(0));
    forms::setRepaintInterval(std::chrono::milliseconds(0));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
