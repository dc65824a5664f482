// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a generated journal, for the benchmark and the screenshot of the
// report's page:
//   school-quiz-sample-journal FILE RUNS CLASSES SEED

#include <QCoreApplication>

#include <cstdio>

#include "tests/support/sample_journal.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: school-quiz-sample-journal FILE RUNS CLASSES SEED\n");
        return 2;
    }
    QString problem;
    if (!sample::WriteGeneratedJournal(arguments[1], arguments[2].toInt(), arguments[3].toInt(), arguments[4].toUInt(),
                                       &problem)) {
        std::fprintf(stderr, "school-quiz-sample-journal: %s\n", qPrintable(problem));
        return 1;
    }
    return 0;
}
