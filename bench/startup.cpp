// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start-up, ended as soon as the registration window is up
// and its modal display waits for input; with --practice, the practice's.

#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "forms/Unit1.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    auto windows = app::AsksForPractice(argc, argv) ? app::PracticeWindows() : app::StandardWindows();
    windows.push_back([] {
        // The registration window's activation runs inside its modal display;
        // the first zero-time timer after it fires once that display waits.
        auto activate = Form1->OnActivate;
        Form1->OnActivate = [activate] {
            activate();
            QTimer::singleShot(0, [] {
                std::fflush(stdout);
                std::_Exit(0);
            });
        };
    });
    return app::StartUp(argc, argv, windows);
}
