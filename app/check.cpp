// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <vector>

#include "journal/check.h"
#include "journal/settings.h"
#include "roster/roster.h"

namespace app {

namespace {

// The teacher's comment files, as the results window opens them: from the
// folder the program starts in.
const char* const kCommentFiles[] = {"a2.txn", "a3.txn", "a4.txn", "a5.txn"};

// Converts to UTF-8 whatever the locale and writes by byte count, so a percent sign in a path or
// an error text is never read as a format.
void Print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Each line as soon as it is known: a stall shows where it stopped.
    std::fflush(stdout);
}

// Turns the lines the checks report into indented text and counts the faults among them. Check
// takes both its closing line and its exit code from this count, so a problem reported without the
// fault flag leaves the result a success.
class Printer {
public:
    void operator()(const journal::CheckLine& line) {
        // Depth 0 is a section heading, set off by a blank line.
        if (line.depth == 0) Print(QString());
        if (line.fault) ++faults_;
        // Two blanks for each level: a fault at depth 1 prints as "  ОШИБКА: " and its text.
        Print(QString(line.depth * 2, QLatin1Char(' ')) + (line.fault ? QStringLiteral("ОШИБКА: ") : QString()) + line.text);
    }
    int Faults() const { return faults_; }

private:
    int faults_ = 0;
};

// The class list the settings name, read by the reader the registration
// window and the report use: its line is theirs.
void CheckClassList(const journal::CheckSay& say) {
    // With no class list named there is nothing to check: no heading is printed and no fault
    // counted.
    const QString roster = journal::ReadSettings().roster;
    if (roster.isEmpty()) return;
    say({0, false, QStringLiteral("Список класса: ") + roster});
    std::vector<report::RosterPupil> pupils;
    QString error;
    if (report::ReadRoster(roster, pupils, error))
        say({1, false, QStringLiteral("прочитан, учеников: %1").arg(pupils.size())});
    else
        say({1, true,
             error + QStringLiteral(" — окно регистрации не предложит имена, а отчёт не построится со "
                                    "списком; исправьте [pupils] roster= или права на файл")});
}

// The result depends on the folder the command is run from, so the heading names that folder and
// the fault text tells where to repeat the check.
void CheckComments(const journal::CheckSay& say) {
    const QString folder = QDir::currentPath();
    say({0, false, QStringLiteral("Отзывы учителя (папка, из которой запущена программа): ") + folder});
    // The files that fail, by what is wrong with them: one line for each.
    QStringList missing, notFiles, unreadable;
    for (const char* name : kCommentFiles) {
        // The order of the tests puts each name in at most one list: a folder called a3.txn is
        // reported as not a file, whatever its permissions. A link whose target is gone counts as
        // missing.
        const QFileInfo file(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!file.exists())
            missing << QString::fromLatin1(name);
        else if (!file.isFile())
            notFiles << QString::fromLatin1(name);
        else if (!file.isReadable())
            unreadable << QString::fromLatin1(name);
    }
    // One line, and so one fault, for each non-empty list: with a3.txn and a5.txn missing the line
    // names both and the count grows by 1, not 2.
    const auto fault = [&say](const QStringList& files, const QString& what) {
        if (files.isEmpty()) return;
        say({1, true,
             QStringLiteral("%1 — %2: результаты покажут оценку без отзыва. Из меню программа запускается "
                            "в папке /etc/school-quiz: проверьте оттуда (cd /etc/school-quiz && school-quiz "
                            "--check)")
                 .arg(files.join(QStringLiteral(", ")), what)});
    };
    fault(missing, missing.size() == 1 ? QStringLiteral("файла нет") : QStringLiteral("файлов нет"));
    fault(notFiles, QStringLiteral("это не файл"));
    fault(unreadable, QStringLiteral("не читается (нет права чтения)"));
    if (missing.isEmpty() && notFiles.isEmpty() && unreadable.isEmpty())
        say({1, false, QStringLiteral("a2.txn … a5.txn: есть, читаются")});
}

}  // namespace

// Looks at the first argument alone; "--check" in a later place does not start the check.
bool AsksForCheck(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "--check") == 0; }

int Check(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The program's name and --check make 2; anything beyond them ends the check with 1 before any
    // settings are read.
    if (argc > 2) {
        std::fprintf(stderr, "school-quiz: --check задаётся без других аргументов\n");
        return 1;
    }
    Print(QStringLiteral("Проверка настроек school-quiz %1").arg(QStringLiteral(SCHOOL_QUIZ_VERSION)));
    Printer printer;
    // Captured by reference, so that the three checks below add to one count; a copy of the
    // printer would keep its own, and Faults() here would stay 0.
    const journal::CheckSay say = [&printer](const journal::CheckLine& line) { printer(line); };
    journal::CheckSettings(journal::SystemSettingsFile(), journal::UserSettingsFile(), say);
    CheckClassList(say);
    CheckComments(say);
    Print(QString());
    Print(printer.Faults() == 0 ? QStringLiteral("Итог: всё работает.")
                                : QStringLiteral("Итог: найдено ошибок: %1 (строки «ОШИБКА»).").arg(printer.Faults()));
    return printer.Faults() == 0 ? 0 : 1;
}

}  // namespace app
