// Every test runs on Qt's offscreen platform, with the application object
// prepared as at start-up.

#include <gtest/gtest.h>

#include <QApplication>

#include "application.h"

int main(int argc, char** argv) {
    // A school screen of 1280 x 1024 at 96 dots per inch.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SCHOOL_QUIZ_OFFSCREEN_CONFIG);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication qt(argc, argv);
    platform::Application->Initialize(argc, argv);
    platform::Application->MainFormOnTaskBar = true;  // as at start-up
    const int result = RUN_ALL_TESTS();
    platform::Application->DestroyForms();
    return result;
}
