// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/application.h"
#include "app/startup.h"
#include "app/check.h"

int main(int argc, char** argv) {
    // The administrator's check opens no window and needs no display.
    if (app::AsksForCheck(argc, argv)) return app::Check(argc, argv);
    platform::RefuseToStartWithoutDisplay();
    const bool practice = app::AsksForPractice(argc, argv);
    return app::StartUp(argc, argv, practice ? app::PracticeWindows() : app::StandardWindows());
}
