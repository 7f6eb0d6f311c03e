#ifdef TESSARIN_TEST_WIDGETS
#include <QApplication>
#endif
#include <QCoreApplication>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

// gtest main with a Qt application object, widgets or not as the test binary chooses.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // windows are tested without a display
#ifdef TESSARIN_TEST_WIDGETS
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        std::puts("Running as root: Qt WebEngine starts without its sandbox.");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // Chromium refuses root otherwise
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
