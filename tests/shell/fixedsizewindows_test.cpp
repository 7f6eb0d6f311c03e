#include "fixedsizewindows.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// A maximise request, as Qt's own title bar makes one on Wayland, is undone for a window
// that cannot grow and left alone for one that can.
TEST(FixedSizeWindows, UndoMaximiseOnlyWhereTheWindowCannotGrow) {
    shell::FixedSizeWindows filter;
    qApp->installEventFilter(&filter);
    QWidget fixed;
    fixed.setFixedSize(260, 300);
    fixed.show();
    QWidget growing;
    growing.resize(200, 200);
    growing.show();

    fixed.setWindowState(Qt::WindowMaximized);
    growing.setWindowState(Qt::WindowMaximized);
    for (int i = 0; i < 50 && (fixed.windowState() & Qt::WindowMaximized); ++i)
        QTest::qWait(20);
    QTest::qWait(100);

    EXPECT_FALSE(fixed.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(fixed.size(), QSize(260, 300));
    EXPECT_TRUE(growing.windowState() & Qt::WindowMaximized);
    qApp->removeEventFilter(&filter);
}
