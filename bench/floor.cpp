// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of start-up for this toolkit: a bare Qt Widgets program that
// opens one window and ends as soon as its event loop waits for input.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(344, 187);
    window.show();
    QTimer::singleShot(0, [] {
        std::fflush(stdout);
        std::_Exit(0);
    });
    return app.exec();
}
