// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/check.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>

#include "journal/check.h"
#include "journal/settings.h"

namespace app {

namespace {

// Prints the lines journal::CheckSettings returns as a report on standard output, counting those
// marked as faults; that count picks both the closing line and the exit code.
void Print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

}  // namespace

// Only the first argument is compared: --check in a later place starts the windows as usual, while
// --check followed by more arguments still leads to Check, which refuses them with 1.
bool AsksForCheck(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "--check") == 0; }

int Check(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "school-quiz: --check задаётся без других аргументов\n");
        return 1;
    }
    Print(QStringLiteral("Проверка настроек school-quiz %1").arg(QStringLiteral(SCHOOL_QUIZ_VERSION)));
    int faults = 0;
    for (const journal::CheckLine& line : journal::CheckSettings(journal::SystemSettingsFile(), journal::UserSettingsFile())) {
        if (line.depth == 0) Print(QString());
        if (line.fault) ++faults;
        // Two blanks per level: a line of depth 2 starts after four, and the fault mark follows
        // the indent.
        Print(QString(line.depth * 2, QLatin1Char(' ')) + (line.fault ? QStringLiteral("ОШИБКА: ") : QString()) + line.text);
    }
    Print(QString());
    Print(faults == 0 ? QStringLiteral("Итог: всё работает.")
                      : QStringLiteral("Итог: найдено ошибок: %1 (строки «ОШИБКА»).").arg(faults));
    std::fflush(stdout);
    return faults == 0 ? 0 : 1;
}

}  // namespace app
