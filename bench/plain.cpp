// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up with Qt alone: a plain Qt Widgets program that builds the two
// windows the program shows first from the same compiled layouts, shows
// their pictures (the first frame, as the program does) and shows them as
// the program does (the main window filling the work area, the registration
// over it, application-modal), ending as soon as its event loop waits for
// input.  No layer, no other windows, no scaling to the screen.

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "forms/ui_Unit1.h"
#include "forms/ui_Unit2.h"

namespace {

// The pictures the layout names, read as the program reads them.
void ShowPictures(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString picture = label->property("picture").toString();
        if (!picture.isEmpty()) label->setPixmap(QPixmap::fromImage(QImageReader(picture).read()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget main;
    Ui::TForm2 mainLayout;
    mainLayout.setupUi(&main);
    QWidget registration(&main, Qt::Window);
    Ui::TForm1 registrationLayout;
    registrationLayout.setupUi(&registration);

    ShowPictures(&main);
    main.setWindowState(Qt::WindowMaximized);
    main.show();
    ShowPictures(&registration);
    registration.setWindowModality(Qt::ApplicationModal);
    registration.show();
    registration.activateWindow();
    QTimer::singleShot(0, [] {
        std::fflush(stdout);
        std::_Exit(0);
    });
    return app.exec();
}
