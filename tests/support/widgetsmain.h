#pragma once

#include "platform/programstyle.h"

#include <QApplication>
#include <QTest>

// QTEST_MAIN with the style the program sets on its application, so that the
// windows under test draw as the user sees them.
#define VORLET_WIDGETS_TEST_MAIN(TestObject)                                                                    \
    int main(int argc, char *argv[])                                                                            \
    {                                                                                                           \
        QApplication app(argc, argv);                                                                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                \
        useProgramStyle();                                                                                      \
        TestObject tc;                                                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                                   \
    }
