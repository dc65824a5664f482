// SPDX-License-Identifier: GPL-3.0-or-later
// The report's tests need no display: Qt Core for the SQL drivers' plugins.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/set_up_guard.h"

int main(int argc, char** argv) {
    // The machine's own administrator's file stays out of every test: a
    // folder that does not exist stands for the system's.
    qputenv("XDG_CONFIG_DIRS", "/nonexistent/school-quiz-tests");
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::GuardSuiteSetUps();
    QCoreApplication qt(argc, argv);
    return RUN_ALL_TESTS();
}
