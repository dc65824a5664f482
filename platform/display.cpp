// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up check for a display: Qt ends a program that cannot reach its
// window system with an abort and a page of text; the pupil's teacher reads
// one line instead.

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "platform/application.h"

namespace platform {
namespace {

// The warnings before a fatal message name its cause ("could not connect to
// display :1"); they are kept, and only the cause is printed.
QString gFirstWarning;

void ReportFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        if (gFirstWarning.isEmpty() && type == QtWarningMsg) gFirstWarning = message.section(QLatin1Char('\n'), 0, 0);
        return;
    }
    const QString cause = gFirstWarning.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0) : gFirstWarning;
    std::fprintf(stderr,
                 "school-quiz: окно не открывается — запустите программу в сеансе рабочего стола; если она запущена в "
                 "нём, переустановите пакет school-quiz (%s)\n",
                 cause.toUtf8().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void RefuseToStartWithoutDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "school-quiz: экрана нет: не задана переменная DISPLAY — запустите программу в сеансе "
                             "рабочего стола\n");
        std::exit(1);
    }
    // A display that cannot be reached ends in one line, not in an abort;
    // Initialize puts Qt's own message handler back.
    qInstallMessageHandler(ReportFatal);
#endif
}

}  // namespace platform
