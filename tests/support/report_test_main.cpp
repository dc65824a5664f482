// SPDX-License-Identifier: GPL-3.0-or-later
// The report's tests need no display: Qt Core for the SQL drivers' plugins.

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication qt(argc, argv);
    return RUN_ALL_TESTS();
}
