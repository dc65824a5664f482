// SPDX-License-Identifier: GPL-3.0-or-later
// Erasing a pupil's attempts (--forget) as a teacher types it: the name in
// either order and however spelt, the names near a mistyped one, what each
// journal deleted, on SQLite files and on a school's server.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <set>

#include "journal/connection.h"
#include "journal/postgres.h"
#include "report/forget/forget.h"
#include "report/sources/journals.h"
#include "tests/support/pg_server.h"
#include "tests/support/practice_journal.h"
#include "tests/support/report_test.h"
#include "tests/support/sample_journal.h"

namespace {

using reporttest::Result;
using reporttest::Workspace;
using sample::RunRow;

// Closes the report's output after an erasure that ran to its end; a refusal, the answer «нет» and
// a stop halfway don't print it. The tests join it with an empty string after it, which gives the
// expected text its final newline.
const QString kUnreached = QStringLiteral("До журналов на самих компьютерах учеников и до резервных копий сервера отчёт не достаёт: "
                                          "если эти попытки есть и там, они остались.");

// Builds a run at 09:00 UTC on the given day of October 2026. The list passed on holds one number
// from 1 to 20: seed 1 gives 2, seed 7 gives 8, and seed 20 would wrap round to 1. The runs built
// within one test have different seeds.
RunRow Attempt(const QString& first, const QString& surname, const QString& className, int day, unsigned seed) {
    return sample::RunWithMistakes(first, surname, className, QDateTime(QDate(2026, 10, day), QTime(9, 0), Qt::UTC),
                                   {1 + int(seed % 20)}, seed);
}

// Every run left in an SQLite journal: identifier, names, class and how
// many answers it still has.
std::multiset<QString> Left(const QString& path) {
    // A multiset, so that the order of rows in the journal doesn't matter while a run stored twice
    // would still show as a difference.
    std::multiset<QString> left;
    const QString name = QStringLiteral("forget-check");
    {
        // The handle and the query live in this inner block because Qt wants both destroyed before
        // removeDatabase() is called for their connection; otherwise it warns that the connection
        // is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        // The left join keeps a run whose answers are gone and counts them as 0, since
        // count(a.run_id) skips the nulls. A run that lost only its answers therefore differs from
        // an untouched one, and the comparison fails.
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT r.run_id, r.surname, r.first_name, r.class_name, count(a.run_id) "
                                              "FROM runs r LEFT JOIN answers a ON a.run_id = r.run_id GROUP BY r.run_id")));
        while (query.next()) {
            QStringList fields;
            // The five columns are joined in the order of the SELECT. AsLeft() must build its
            // strings in the same order, surname before first name, or equal journals would
            // compare as different.
            for (int i = 0; i < 5; ++i) fields << query.value(i).toString();
            left.insert(fields.join(u'|'));
        }
    }
    // Frees the connection's name, so that the next call of Left() in the same test can register
    // it again for another file.
    QSqlDatabase::removeDatabase(name);
    return left;
}

// The same for runs as written: what a journal of them holds.
std::multiset<QString> AsLeft(const std::vector<RunRow>& rows) {
    // Takes the number of answers from the row as it was built, so an untouched run must still
    // have all of them in the journal. The fields stand in the order that Left() reads them.
    std::multiset<QString> left;
    for (const RunRow& row : rows)
        left.insert(
            QStringList{row.runId, row.surname, row.firstName, row.className, QString::number(row.answers.size())}.join(u'|'));
    return left;
}

// What should remain after an erasure: the rows whose position isn't in the set, in their old
// order. An empty set gives back all rows, which is how the refused cases ask for an unchanged
// journal; a position beyond the end has no effect.
std::vector<RunRow> Without(const std::vector<RunRow>& rows, const std::set<int>& erased) {
    std::vector<RunRow> kept;
    for (int i = 0; i < int(rows.size()); ++i)
        if (!erased.contains(i)) kept.push_back(rows[std::size_t(i)]);
    return kept;
}

// One class, 3Б, as pupils type it, and the same names in 3А.
std::vector<RunRow> ClassRuns() {
    // The cases name these runs by position, so a new one belongs at the end. Positions 0, 1 and 2
    // are one pupil in 3Б; 4 is the namesake in 3А and 5 has a longer, hyphenated surname, and
    // both must outlive the erasure of the first three.
    return {
        Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1, 1),
        Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 2, 2),
        // The surname typed into the first name's field, the class on the
        // other case.
        Attempt(u"Иванова"_qs, u"Маша"_qs, u"3б"_qs, 3, 3),
        Attempt(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 1, 4),
        Attempt(u"Маша"_qs, u"Иванова"_qs, u"3А"_qs, 1, 5),
        Attempt(u"Маша"_qs, u"Иванова-Зейтц"_qs, u"3Б"_qs, 2, 6),
        Attempt(u"Алёна"_qs, u"Зуева"_qs, u"3Б"_qs, 4, 7),
    };
}

// One way of typing a pupil who has runs, with what the report must say and which runs must go.
// The name is also the test's name, so it has to be unique within the suite and made of letters
// and digits.
struct FoundCase {
    // GoogleTest finds this function through the type of its argument and prints a failed case by
    // its name; without it the parameter would be shown as raw bytes.
    friend void PrintTo(const FoundCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char16_t* typed;
    const char16_t* className;
    const char16_t* said;  // the first line after erasing
    // The words after the journal's path and the dash. They have to agree with the size of the set
    // of erased runs: three positions, «3 попытки».
    const char16_t* count;
    std::set<int> erased;       // indexes into ClassRuns()
    const char16_t* elsewhere;  // the other class the same name has runs under, or null
};

class ForgetFinds : public testing::TestWithParam<FoundCase> {};

// Runs the report once with --yes, so no question is asked, then compares the whole output and the
// whole journal. Comparing everything that is left, and not just looking for the erased runs,
// shows that no other pupil lost a run or an answer.
TEST_P(ForgetFinds, ThePupilHoweverTypedAndNoOneElse) {
    const FoundCase& c = GetParam();
    Workspace space;
    const std::vector<RunRow> rows = ClassRuns();
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const Result result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--forget"),
                                        QString::fromUtf16(c.typed), QStringLiteral("--class"),
                                        QString::fromUtf16(c.className), QStringLiteral("--yes")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The expected text is built line by line because the journal's path is known only at run
    // time. For the hint about the other class the name is cut out of the heading between « and »:
    // «Маша Иванова» from kMasha. The suggested command thus carries the name as the report spells
    // it, not as the teacher typed it.
    QStringList said{QString::fromUtf16(c.said), u"  "_qs + journal + u" — "_qs + QString::fromUtf16(c.count)};
    // The namesake's run under 3А is named, with the command that erases it.
    if (c.elsewhere)
        said << u"Под классом «%1» остались попытки с тем же именем — 1 попытка; чтобы удалить и их:"_qs.arg(
                    QString::fromUtf16(c.elsewhere))
             << u"  school-quiz-report --journal %1 --forget '%2' --class %3"_qs.arg(
                    journal, QString::fromUtf16(c.said).section(u'«', 1).section(u'»', 0, 0), QString::fromUtf16(c.elsewhere));
    // The sentence comes after the hint about the other class when there is one, and straight
    // after the journal's line when there is none.
    said << kUnreached << QString();
    EXPECT_EQ(QString::fromUtf8(result.out), said.join(u'\n'));
    // The run under 3А is still expected here even when the output names it: the report only
    // suggests the command and doesn't erase that run itself.
    EXPECT_EQ(Left(journal), AsLeft(Without(rows, c.erased)));
}

// Five cases share this heading: whichever way the name and class are typed, the report answers
// with one spelling, first name before surname and the class as 3Б.
const char16_t* const kMasha = u"Удалены попытки ученика «Маша Иванова», класс 3Б:";

// In the first five cases runs 0, 1 and 2 go, although run 2 has the names swapped and a small
// letter in its class, and run 4 is left as the one attempt under 3А. The last case types «е» for
// «ё» and still finds run 6; no other class has that name, so its last field is null and no hint
// is expected.
INSTANTIATE_TEST_SUITE_P(
    Spellings, ForgetFinds,
    testing::Values(
        FoundCase{"AsTheJournalHasIt", u"Маша Иванова", u"3Б", kMasha, u"3 попытки", {0, 1, 2}, u"3А"},
        FoundCase{"SurnameFirst", u"Иванова Маша", u"3Б", kMasha, u"3 попытки", {0, 1, 2}, u"3А"},
        FoundCase{"LowerCaseAndABlankInTheClass", u"маша иванова", u"3 б", kMasha, u"3 попытки", {0, 1, 2}, u"3А"},
        // Latin M and a, Latin B.
        FoundCase{"LatinLetters", u"Mаша Ивaнова", u"3B", kMasha, u"3 попытки", {0, 1, 2}, u"3А"},
        FoundCase{"CapitalsAndBlanks", u"  МАША   ИВАНОВА ", u"3-б", kMasha, u"3 попытки", {0, 1, 2}, u"3А"},
        FoundCase{
            "YoAsYe", u"Алена Зуева", u"3Б", u"Удалены попытки ученика «Алёна Зуева», класс 3Б:", u"1 попытка", {6}, nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

// A name that matches no runs in the class, with the lines the report must print in place of an
// erasure. Nothing about deleted runs is stored, since in these cases none may be deleted.
struct NearCase {
    friend void PrintTo(const NearCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char16_t* typed;
    const char16_t* className;
    // Whether a class list is given with --roster. With it the near names can include pupils who
    // have no runs, and each line says that the name is on the list.
    bool withList;
    std::vector<const char16_t*> said;  // standard error, line by line
};

class ForgetNear : public testing::TestWithParam<NearCase> {};

// Each case must end with code 1, print nothing on standard output and leave the journal as it
// was. The near names are only suggestions: the report doesn't pick one, even when there is just
// one.
TEST_P(ForgetNear, NamesTheNearOnesAndDeletesNothing) {
    const NearCase& c = GetParam();
    Workspace space;
    const std::vector<RunRow> rows = ClassRuns();
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    // There is no --yes here, unlike in ForgetFinds: the answer is supplied on standard input
    // instead, to show that no question is there to take it.
    QStringList arguments{QStringLiteral("--journal"), journal,
                          QStringLiteral("--forget"),  QString::fromUtf16(c.typed),
                          QStringLiteral("--class"),   QString::fromUtf16(c.className)};
    if (c.withList) {
        const QString list = space.Path(QStringLiteral("list.csv"));
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Against the typed «Иваноа» the list has a surname one letter away (Иванова), one two
        // letters away (Иванцова) and the very same one, but in 3А. The first two must be offered
        // in that order, the third not at all.
        file.write(u"Класс;Фамилия;Имя\n3Б;Иванова;Маша\n3Б;Иванцова;Маша\n3Б;Сидоров;Петя\n3А;Иваноа;Маша\n"_qs.toUtf8());
        // Closing writes the buffered text to disk; the report is another reader of this file and
        // could otherwise find it empty or cut short.
        file.close();
        arguments << QStringLiteral("--roster") << list;
    }
    // Even a teacher who answers «да» to everything.
    const Result result = space.Report(arguments, "да\n");
    // Code 1 and an empty standard output together mean that the question was never put, so the
    // «да» waiting on standard input agreed to nothing.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    QStringList want;
    for (const char16_t* line : c.said) want << QString::fromUtf16(line);
    // The lines are compared as a list, so their order counts too: first the refusal, then the
    // near names from the nearest on, then what to do next.
    EXPECT_EQ(result.ErrLines(), want);
    EXPECT_EQ(Left(journal), AsLeft(rows));
}

// The limit lies between two and three letters. «Иваноа» lacks one letter of Иванова and «Сидрв»
// two of Сидоров, and both are offered; «Ивнв» lacks three and gets no suggestion. Names are
// sought within the class alone: in «3в» even the exact name of a pupil of 3Б finds nothing. A
// class the journal knows is shown in its spelling, «3 б» as 3Б, an unknown one as typed.
INSTANTIATE_TEST_SUITE_P(
    Names, ForgetNear,
    testing::Values(
        NearCase{"OneLetterOff",
                 u"Маша Иваноа",
                 u"3 б",
                 false,
                 {u"school-quiz-report: в журналах нет попыток ученика «Маша Иваноа» в классе 3Б; похожие имена в этом классе:",
                  u"  Маша Иванова — 3 попытки", u"Ничего не удалено: назовите ученика одним из этих имён."}},
        NearCase{"TwoLettersOffSurnameFirst",
                 u"Сидрв Петя",
                 u"3Б",
                 false,
                 {u"school-quiz-report: в журналах нет попыток ученика «Сидрв Петя» в классе 3Б; похожие имена в этом классе:",
                  u"  Петя Сидоров — 1 попытка", u"Ничего не удалено: назовите ученика одним из этих имён."}},
        // The list's pupils of the class too, the nearest first; not its
        // pupil of another class of that very name.
        NearCase{"AndOnTheClassList",
                 u"Маша Иваноа",
                 u"3Б",
                 true,
                 {u"school-quiz-report: в журналах нет попыток ученика «Маша Иваноа» в классе 3Б; похожие имена в этом классе:",
                  u"  Маша Иванова — в списке класса, 3 попытки", u"  Маша Иванцова — в списке класса, попыток нет",
                  u"Ничего не удалено: назовите ученика одним из этих имён."}},
        NearCase{"ThreeLettersOffIsNoOne",
                 u"Маша Ивнв",
                 u"3Б",
                 false,
                 {u"school-quiz-report: в журналах нет попыток ученика «Маша Ивнв» в классе 3Б и нет похожих имён: "
                  u"ничего не удалено"}},
        NearCase{"NoSuchPupil",
                 u"Коля Смирнов",
                 u"3Б",
                 true,
                 {u"school-quiz-report: в журналах нет попыток ученика «Коля Смирнов» в классе 3Б и нет похожих имён: "
                  u"ничего не удалено"}},
        NearCase{"NoSuchClass",
                 u"Маша Иванова",
                 u"3в",
                 false,
                 {u"school-quiz-report: в журналах нет попыток ученика «Маша Иванова» в классе 3в и нет похожих имён: "
                  u"ничего не удалено"}}),
    [](const auto& test) { return std::string(test.param.name); });

// How the teacher answers the question, and whether the runs must be gone afterwards. A null
// answer stands for a run of the report in which no question is put.
struct AnswerCase {
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* answer;  // null: --yes
    bool erased;
};

class ForgetSeveralJournals : public testing::TestWithParam<AnswerCase> {};

// Three pupils' computers: the pupil's runs on two of them, one run on both
// (copied from one to the other), none on the third.
TEST_P(ForgetSeveralJournals, SaysWhatEachJournalDeletes) {
    const AnswerCase& c = GetParam();
    Workspace space;
    // One row goes into two journals, so both hold a run with the same identifier. Each journal
    // counts and deletes its own copy: the output says 2 and 2, though the pupil has three
    // different runs.
    const RunRow shared = Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1, 1);
    const std::vector<RunRow> one = {shared, Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 2, 2),
                                     Attempt(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 1, 3)};
    // Both runs here are the pupil's, the first with the names swapped, so this journal must end
    // up empty while its file stays.
    const std::vector<RunRow> two = {Attempt(u"Иванова"_qs, u"Маша"_qs, u"3Б"_qs, 3, 4), shared};
    const std::vector<RunRow> three = {Attempt(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 2, 5)};
    const QString a = space.Journal(QStringLiteral("pc1.sqlite"), one);
    const QString b = space.Journal(QStringLiteral("pc2.sqlite"), two);
    const QString d = space.Journal(QStringLiteral("pc3.sqlite"), three);
    QStringList arguments{QStringLiteral("--journal"), a,
                          QStringLiteral("--journal"), b,
                          QStringLiteral("--journal"), d,
                          QStringLiteral("--forget"),  QStringLiteral("Иванова Маша"),
                          QStringLiteral("--class"),   QStringLiteral("3б")};
    // With --yes the standard input is left empty, so a report that still asked would get no
    // answer.
    if (!c.answer) arguments << QStringLiteral("--yes");
    const Result result = space.Report(arguments, c.answer ? QByteArray(c.answer) : QByteArray());
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The same lines serve for the question and for the result: what is announced before the
    // answer must be what is deleted after it. The journal without the pupil is named as well,
    // with 0.
    const QStringList counts{u"  "_qs + a + u" — 2 попытки"_qs, u"  "_qs + b + u" — 2 попытки"_qs,
                             u"  "_qs + d + u" — 0 попыток"_qs};
    // The question ends without a newline, because the teacher answers on the same line. The text
    // after the answer therefore follows «да»: directly, and the two halves are simply put
    // together; with --yes the first half is missing.
    QString want;
    if (c.answer)
        want = (QStringList{u"Будут удалены все попытки ученика «Маша Иванова», класс 3Б:"_qs} + counts +
                QStringList{u"Удалить? Введите «да»: "_qs})
                   .join(u'\n');
    if (c.erased)
        want += (QStringList{u"Удалены попытки ученика «Маша Иванова», класс 3Б:"_qs} + counts + QStringList{kUnreached, {}})
                    .join(u'\n');
    else
        want += u"Ничего не удалено.\n"_qs;
    // A refusal by the teacher is a normal ending too: with «нет» the exit code is still 0, and
    // the output says that nothing was deleted.
    EXPECT_EQ(QString::fromUtf8(result.out), want);
    // Positions 0 and 1 are the pupil's in both files. In the first, the other pupil's run at
    // position 2 must stay.
    EXPECT_EQ(Left(a), AsLeft(c.erased ? Without(one, {0, 1}) : one));
    EXPECT_EQ(Left(b), AsLeft(c.erased ? Without(two, {0, 1}) : two));
    EXPECT_EQ(Left(d), AsLeft(three));
}

// The answers end with a newline, as the Enter key would send them. Both «нет» and «да» see the
// same question; only the second part of the output and the journals differ.
INSTANTIATE_TEST_SUITE_P(Answers, ForgetSeveralJournals,
                         testing::Values(AnswerCase{"Yes", "да\n", true}, AnswerCase{"No", "нет\n", false},
                                         AnswerCase{"WithoutTheQuestion", nullptr, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// A journal gone between the question and the answer (its computer's share
// unmounted): what was deleted before it is said, nothing after it is
// touched, and the report ends with code 1.
TEST(ForgetStopped, AtAJournalThatFailsSayingWhatWasDone) {
    // The report is started here by hand with QProcess, not through Workspace::Report(), which is
    // given its whole input at the start: the test has to act after the question has appeared and
    // before the answer is sent.
    Workspace space;
    const std::vector<RunRow> one = {Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1, 1),
                                     Attempt(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 1, 2)};
    const std::vector<RunRow> two = {Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 2, 3)};
    const std::vector<RunRow> three = {Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 3, 4)};
    const QString a = space.Journal(QStringLiteral("pc1.sqlite"), one);
    const QString b = space.Journal(QStringLiteral("pc2.sqlite"), two);
    const QString d = space.Journal(QStringLiteral("pc3.sqlite"), three);
    QProcess report;
    report.setProcessEnvironment(space.Environment());
    // The journals are named in the order pc1, pc2, pc3, and the test depends on it: the first is
    // deleted from, the second fails, and the third must not be reached.
    report.start(QStringLiteral(SCHOOL_QUIZ_REPORT),
                 {QStringLiteral("--journal"), a, QStringLiteral("--journal"), b, QStringLiteral("--journal"), d,
                  QStringLiteral("--forget"), QStringLiteral("Маша Иванова"), QStringLiteral("--class"), QStringLiteral("3Б")});
    ASSERT_TRUE(report.waitForStarted(10000));
    QByteArray said;
    // Output arrives in pieces, so the loop gathers it until the question is complete, or until
    // nothing comes for 20 seconds or the process ends. Bytes are compared, not decoded text,
    // since a piece may end between the two bytes of a Cyrillic letter.
    while (!said.endsWith(u"Введите «да»: "_qs.toUtf8()) && report.waitForReadyRead(20000))
        said += report.readAllStandardOutput();
    // An assertion and not an expectation: without the question on the screen the file would be
    // removed at the wrong moment, and the rest of the test would check something else.
    ASSERT_TRUE(said.endsWith(u"Введите «да»: "_qs.toUtf8())) << said.toStdString();
    // By now the report has read and counted all three journals and waits for the answer. From
    // here on the second one can't be opened by its path.
    ASSERT_TRUE(QFile::remove(b));
    report.write("да\n");
    // Ends the report's standard input after the answer, so that any further read would meet the
    // end of the input and not wait.
    report.closeWriteChannel();
    ASSERT_TRUE(report.waitForFinished(20000));
    // Adds what came after the question to what the loop has already taken; output read once isn't
    // given again.
    said += report.readAllStandardOutput();
    EXPECT_EQ(report.exitCode(), 1);
    // The text must end with the first journal's line. The second and third aren't reported as
    // deleted, and the closing sentence of a complete erasure is missing.
    EXPECT_TRUE(QString::fromUtf8(said).endsWith(u"Введите «да»: Удалены попытки ученика «Маша Иванова», класс 3Б:\n  "_qs +
                                                 a + u" — 1 попытка\n"_qs))
        << said.toStdString();
    const QStringList errors = QString::fromUtf8(report.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(errors.size(), 2) << errors.join(u'\n').toStdString();
    // Only the program's name and the path of the failed journal are required here, so the wording
    // of the reason is free to differ.
    EXPECT_TRUE(errors[0].startsWith(u"school-quiz-report: "_qs) && errors[0].contains(b)) << errors[0].toStdString();
    EXPECT_EQ(errors[1], u"В этом журнале и в названных после него ничего не удалено: повторите, когда он будет доступен."_qs);
    // The first journal's deletion stands, although a later journal failed: each journal is
    // finished before the next is begun, and nothing is rolled back across them. The second isn't
    // looked at, since its file was removed above.
    EXPECT_EQ(Left(a), AsLeft({one[1]}));
    EXPECT_EQ(Left(d), AsLeft(three));
}

// A school's server and a pupil's computer whose runs it has received.
struct ServerCase {
    friend void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char16_t* typed;
    // Also selects the expected ending: a question, two counts and code 0, or a suggestion on
    // standard error and code 1.
    bool erased;
};

class ForgetOnAServer : public testing::TestWithParam<ServerCase> {};

// Puts three runs on a server and two of them in a file as well, then names both sources in one
// command. The server and the file must be treated alike, both when the pupil is found and when
// only a near name is.
TEST_P(ForgetOnAServer, AsOnAFile) {
    const ServerCase& c = GetParam();
    const std::vector<RunRow> rows = {Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1, 1),
                                      Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 2, 2),
                                      Attempt(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 1, 3)};
    pgtest::PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.Ok()) << server.Error();
    // All cases share one server, so each makes a database of its own from the case's name,
    // «SurnameFirst» becoming forget_surnamefirst. Small letters are needed because PostgreSQL
    // folds unquoted identifiers to them, and the name must be the same wherever it is used.
    std::string database = std::string("forget_") + c.name;
    // The cast to unsigned char comes first because std::tolower is undefined for negative values
    // other than EOF.
    for (char& ch : database) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(server.CreateDatabase(database)) << server.Error();
    const QString connection = QString::fromStdString(server.SuperConnection(database));
    {
        QString problem;
        ASSERT_TRUE(journal::OpenPostgres(QStringLiteral("fill"), connection, &problem)) << problem.toStdString();
        // Runs are written through the connection opened just above, under the name «fill». The
        // handle is a temporary one, so none is left when that connection is closed below.
        ASSERT_TRUE(sample::InsertRuns(QSqlDatabase::database(QStringLiteral("fill")), rows, &problem))
            << problem.toStdString();
    }
    journal::CloseDatabase(QStringLiteral("fill"));
    Workspace space;
    // The pupil's first run is now in both places and the second on the server alone, which gives
    // the counts 2 and 1 expected below.
    const std::vector<RunRow> pupils = {rows[0], rows[2]};
    const QString file = space.Journal(QStringLiteral("pc1.sqlite"), pupils);

    // The server is named before the file, and the lines of the output keep that order. The class
    // is typed as «3 б», so the matching of spellings is tried on the server's rows too.
    const Result result = space.Report({QStringLiteral("--connection"), connection, QStringLiteral("--journal"), file,
                                        QStringLiteral("--forget"), QString::fromUtf16(c.typed), QStringLiteral("--class"),
                                        QStringLiteral("3 б")},
                                       "да\n");
    // The output names a server by this text, not by its connection string. The assertion makes
    // sure that the expected text holds no password field, and the comparison of the whole output
    // then shows that the report prints none either.
    const QString serverName = report::Source{report::Source::Kind::Server, connection}.Name();
    ASSERT_FALSE(serverName.contains(u"password"_qs));
    // Counts the answers of each run through the test's own access to the server, apart from the
    // report. Deleted runs must be missing altogether, and the others must keep their 20 answers.
    const auto left = server.Rows("SELECT r.run_id, count(a.run_id) FROM runs r LEFT JOIN answers a ON a.run_id = r.run_id "
                                  "GROUP BY r.run_id ORDER BY r.run_id",
                                  {}, database);
    std::vector<std::vector<std::string>> want;
    for (const RunRow& row : c.erased ? std::vector<RunRow>{rows[2]} : rows) want.push_back({row.runId.toStdString(), "20"});
    // The query returns the runs ordered by identifier, while the rows are in the order they were
    // built, so the expected list has to be sorted before the two are compared.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
    if (c.erased) {
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QStringList counts{u"  "_qs + serverName + u" — 2 попытки"_qs, u"  "_qs + file + u" — 1 попытка"_qs};
        // The counts appear twice, under the question and under the result, and the result begins
        // on the question's own line because the answer isn't echoed into the output.
        EXPECT_EQ(QString::fromUtf8(result.out),
                  (QStringList{u"Будут удалены все попытки ученика «Маша Иванова», класс 3Б:"_qs} + counts +
                   QStringList{u"Удалить? Введите «да»: Удалены попытки ученика «Маша Иванова», класс 3Б:"_qs} + counts +
                   QStringList{kUnreached, {}})
                      .join(u'\n'));
        EXPECT_EQ(Left(file), AsLeft({rows[2]}));
    } else {
        EXPECT_EQ(result.exitCode, 1);
        // The near name has 2 attempts, not 3: the server holds two runs and the file one, but the
        // file's run has the same identifier as one on the server and is counted once. An erasure
        // counts by journal instead, 2 and 1.
        EXPECT_EQ(result.ErrLines(),
                  (QStringList{u"school-quiz-report: в журналах нет попыток ученика «Маша Иваноа» в классе 3Б; похожие "
                               "имена в этом классе:"_qs,
                               u"  Маша Иванова — 2 попытки"_qs,
                               u"Ничего не удалено: назовите ученика одним из этих имён."_qs}));
        EXPECT_EQ(Left(file), AsLeft(pupils));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ForgetOnAServer,
                         testing::Values(ServerCase{"SurnameFirst", u"иванова маша", true},
                                         ServerCase{"Near", u"Маша Иваноа", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Russian picks the word by the last digit: 1 takes «попытка», 2 to 4 «попытки», the rest
// «попыток». Numbers ending in 11 to 14 are the exception and take «попыток»: hence 21 and 101 go
// with 1, while 11 and 111 do not, and 112 differs from 22.
TEST(ForgetAttempts, TheWordAgreesWithTheNumber) {
    const std::vector<std::pair<qint64, const char16_t*>> cases = {
        {0, u"0 попыток"},   {1, u"1 попытка"},     {2, u"2 попытки"},     {4, u"4 попытки"},     {5, u"5 попыток"},
        {11, u"11 попыток"}, {12, u"12 попыток"},   {14, u"14 попыток"},   {21, u"21 попытка"},   {22, u"22 попытки"},
        {25, u"25 попыток"}, {101, u"101 попытка"}, {111, u"111 попыток"}, {112, u"112 попыток"}, {1003, u"1003 попытки"},
    };
    for (const auto& [count, words] : cases) EXPECT_EQ(report::Attempts(count), QString::fromUtf16(words)) << count;
}

}  // namespace

namespace {

// A register's list (Windows-1251, its own columns) and the runs five
// children typed.
const char16_t* const kRegister = u"№ п/п;Фамилия;Имя;Отчество;Пол;Дата рождения;Класс\r\n"
                                  u"1;Иванова;Мария;Сергеевна;Ж;12.03.2018;3Б\r\n"
                                  u"2;Ким;Александр;Ильич;М;01.02.2018;3Б\r\n"
                                  u"3;Ким;Александра;Ильинична;Ж;01.02.2018;3Б\r\n"
                                  u"4;Сидорова;Алёна;Петровна;Ж;05.05.2018;3Б\r\n"
                                  u"5;Королёва;Анна;Олеговна;Ж;06.06.2018;3Б\r\n"
                                  u"6;Королева;Анна;Ивановна;Ж;07.07.2018;3Б\r\n";

std::vector<RunRow> RegisterRuns() {
    // The cases refer to these runs by position. Children type everyday names, so «Маша» has to be
    // matched with Мария on the register, and «Саша Ким» fits both Александр and Александра. The
    // surname Королёва differs from Королева only in «ё», and two runs of one girl lie under the
    // class 0.
    return {
        Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1, 1),    // 0
        Attempt(u"Иванова"_qs, u"Маша"_qs, u"3б"_qs, 2, 2),    // 1
        Attempt(u"Саша"_qs, u"Ким"_qs, u"3Б"_qs, 3, 3),        // 2
        Attempt(u"Алена"_qs, u"Сидорова"_qs, u"3Б"_qs, 4, 4),  // 3
        Attempt(u"Алена"_qs, u"Сидорова"_qs, u"0"_qs, 5, 5),   // 4: the class mistyped
        Attempt(u"Алёна"_qs, u"Сидорова"_qs, u"0"_qs, 6, 6),   // 5
        Attempt(u"Аня"_qs, u"Королёва"_qs, u"3Б"_qs, 7, 7),    // 6
    };
}

// A name sought with or without the register's list. The exit code also decides which stream is
// compared: standard output for 0, standard error otherwise.
struct RegisterCase {
    friend void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool withList;
    const char16_t* typed;
    int exitCode;
    std::vector<const char16_t*> said;  // standard output (erased) or error (refused), line by line
    std::set<int> erased;               // indexes into RegisterRuns()
    // Has a default, so the cases that give a class can leave it out; it is last because the cases
    // are written field by field in order.
    bool anyClass = false;              // no --class: a surname alone sought in every class
};

class ForgetByRegister : public testing::TestWithParam<RegisterCase> {};

// Every case passes --yes, so no question protects the runs: when a name may mean several pupils,
// or is a surname alone, the refusal itself must keep the journal whole.
TEST_P(ForgetByRegister, FindsTheTypedFormsAndRefusesANameOfSeveral) {
    const RegisterCase& c = GetParam();
    Workspace space;
    const std::vector<RunRow> rows = RegisterRuns();
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    QStringList arguments{u"--journal"_qs, journal, u"--forget"_qs, QString::fromUtf16(c.typed), u"--yes"_qs};
    if (c.anyClass == false) arguments << u"--class"_qs << u"3Б"_qs;
    if (c.withList) {
        QFile file(space.Path(u"list.csv"_qs));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes the list in Windows-1251, where a Cyrillic letter is one byte. The report gets no
        // option naming the encoding and has to recognise it, as well as find the name and class
        // among seven columns.
        QStringEncoder cp1251("windows-1251");
        file.write(cp1251.encode(QString::fromUtf16(kRegister)));
        // The list must be complete on disk before its path is handed to the report.
        file.close();
        arguments << u"--roster"_qs << file.fileName();
    }
    const Result result = space.Report(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
    QStringList want;
    // The expected lines carry the word JOURNAL where the path belongs, because the workspace's
    // path isn't known when the cases are set up.
    for (const char16_t* line : c.said) want << QString::fromUtf16(line).replace(u"JOURNAL"_qs, journal);
    if (c.exitCode == 0) {
        want << kUnreached << QString();
        // Compared as std::string, which GoogleTest prints as text when the two differ.
        EXPECT_EQ(result.out.toStdString(), want.join(u'\n').toStdString());
    } else {
        EXPECT_EQ(result.ErrLines().join(u'\n').toStdString(), want.join(u'\n').toStdString());
    }
    // Checked for refused cases too: their set is empty, so all seven runs must still be there
    // with their answers.
    EXPECT_EQ(Left(journal), AsLeft(Without(rows, c.erased)));
}

// With the list the heading has the register's spelling, without it one from the journal. «Саша
// Ким» is refused, and run 2 is credited to neither pupil. «анна королева» fits two girls, but the
// exact «Анна Королёва» picks one and erases run 6. Within 3Б, Алёна loses only run 3, while runs
// 4 and 5 are named as 2 attempts under class 0; sought by surname in every class, she has all 3.
INSTANTIATE_TEST_SUITE_P(
    Register, ForgetByRegister,
    testing::Values(RegisterCase{"TheRegistersNameFindsTheEverydayOne",
                                 true,
                                 u"Мария Иванова",
                                 0,
                                 {u"Удалены попытки ученика «Мария Иванова», класс 3Б:", u"  JOURNAL — 2 попытки"},
                                 {0, 1}},
                    RegisterCase{"WithoutAListToo",
                                 false,
                                 u"Мария Иванова",
                                 0,
                                 {u"Удалены попытки ученика «Иванова Маша», класс 3Б:", u"  JOURNAL — 2 попытки"},
                                 {0, 1}},
                    RegisterCase{"TheSurnameAloneListsAndDeletesNothing",
                                 true,
                                 u"Иванова",
                                 1,
                                 {u"school-quiz-report: «Иванова» в классе 3Б — это может быть:", u"  Мария Иванова — 2 попытки",
                                  u"Ничего не удалено: назовите ученика именем и фамилией, как в списке."},
                                 {}},
                    RegisterCase{"TheSurnameAloneWithoutAList",
                                 false,
                                 u"Иванова",
                                 1,
                                 {u"school-quiz-report: «Иванова» в классе 3Б — это может быть:",
                                  u"  Иванова Маша — 2 попытки", u"Ничего не удалено: назовите ученика именем и фамилией."},
                                 {}},
                    RegisterCase{"AnEverydayNameOfTwoPupils",
                                 true,
                                 u"Саша Ким",
                                 1,
                                 {u"school-quiz-report: «Саша Ким» в классе 3Б — это может быть:",
                                  u"  Александр Ким — попыток нет", u"  Александра Ким — попыток нет",
                                  u"Ничего не удалено: назовите ученика именем и фамилией, как в списке."},
                                 {}},
                    RegisterCase{"EqualKeysOfTwoGirls",
                                 true,
                                 u"анна королева",
                                 1,
                                 {u"school-quiz-report: «анна королева» в классе 3Б — это может быть:",
                                  u"  Анна Королёва — 1 попытка", u"  Анна Королева — попыток нет",
                                  u"Ничего не удалено: назовите ученика именем и фамилией, как в списке."},
                                 {}},
                    RegisterCase{"TheExactSpellingOfOneOfThem",
                                 true,
                                 u"Анна Королёва",
                                 0,
                                 {u"Удалены попытки ученика «Анна Королёва», класс 3Б:", u"  JOURNAL — 1 попытка"},
                                 {6}},
                    RegisterCase{"TheSameNameUnderAnotherClassIsNamed",
                                 true,
                                 u"Алёна Сидорова",
                                 0,
                                 {u"Удалены попытки ученика «Алёна Сидорова», класс 3Б:", u"  JOURNAL — 1 попытка",
                                  u"Под классом «0» остались попытки с тем же именем — 2 попытки; чтобы удалить и их:",
                                  u"  school-quiz-report --journal JOURNAL --forget 'Алёна Сидорова' --class 0"},
                                 {3}},
                    RegisterCase{"TheSurnameAloneInEveryClass",
                                 true,
                                 u"Сидорова",
                                 1,
                                 {u"school-quiz-report: «Сидорова» — это может быть:", u"  Алёна Сидорова, 3Б — 3 попытки",
                                  u"Ничего не удалено: назовите ученика именем и фамилией, как в списке."},
                                 {},
                                 true},
                    RegisterCase{"TheSurnameAloneInEveryClassWithoutAList",
                                 false,
                                 u"Сидорова",
                                 1,
                                 {u"school-quiz-report: «Сидорова» — это может быть:", u"  Алена Сидорова, 3Б — 3 попытки",
                                  u"Ничего не удалено: назовите ученика именем и фамилией."},
                                 {},
                                 true}));

// The pupils' practice goes with their runs: the same names, every spelling
// of them, in the same transaction.
sample::PracticeSessionRow Practice(const QString& first, const QString& surname, const QString& className, int day,
                                    int answers) {
    // Practice begins at 10:00 UTC, an hour after the runs that Attempt() builds for the same day.
    const QDateTime start(QDate(2026, 10, day), QTime(10, 0), Qt::UTC);
    // The fields are filled by position. The identifier and the answers are left empty here and
    // set below.
    sample::PracticeSessionRow session{{}, first, surname, className, start, start.addSecs(600), 180, {}};
    // The first number goes from 2 to 9 and starts again at the ninth answer; the flag is false
    // for the first answer and every third one after it. Answers are 10 seconds apart, so the
    // longest session in these tests, 12 answers, takes 120 of its 600 seconds.
    for (int i = 0; i < answers; ++i)
        session.answers.push_back({2 + i % 8, 3, i % 3 != 0, 1500, start.addSecs(10 * (i + 1)), false});
    // A random identifier keeps two sessions of one pupil apart. It is written without braces, and
    // the same text is later searched for in the journal's bytes.
    session.sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return session;
}

// Every practice session left, with how many answers it still has; the
// same for sessions as written.
std::multiset<QString> PracticeLeft(QSqlDatabase db) {
    std::multiset<QString> left;
    QSqlQuery query(db);
    // As with the runs, a session that lost its answers would be listed with 0 and so be noticed.
    // All selected columns are in the GROUP BY, which standard SQL asks for.
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT s.session_id, s.surname, s.first_name, s.class_name, count(a.session_id) "
                                          "FROM practice_sessions s LEFT JOIN practice_answers a ON a.session_id = "
                                          "s.session_id GROUP BY s.session_id, s.surname, s.first_name, s.class_name")))
        << query.lastError().text().toStdString();
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < 5; ++i) fields << query.value(i).toString();
        left.insert(fields.join(u'|'));
    }
    return left;
}

// Opens the file under a connection of its own and hands it to the overload above. The handle ends
// with the inner block, before the connection is removed.
std::multiset<QString> PracticeLeft(const QString& path) {
    std::multiset<QString> left;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("practice-check"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        left = PracticeLeft(db);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("practice-check"));
    return left;
}

// The counterpart for sessions. A call with a braced list picks this overload or the one for runs
// by the type of the elements.
std::multiset<QString> AsLeft(const std::vector<sample::PracticeSessionRow>& sessions) {
    std::multiset<QString> left;
    for (const auto& s : sessions)
        left.insert(QStringList{s.sessionId, s.surname, s.firstName, s.className, QString::number(s.answers.size())}.join(u'|'));
    return left;
}

// A journal file and its log, as bytes.
QByteArray BytesOf(const QString& path) {
    // In write-ahead mode SQLite keeps recent changes in a second file, the path with -wal added,
    // so names may lie there as well. A file that can't be opened is skipped; if neither opens the
    // result is empty, so a check that something is absent needs another that something is
    // present.
    QByteArray bytes;
    for (const QString& file : {path, path + QStringLiteral("-wal")}) {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly)) bytes += in.readAll();
    }
    return bytes;
}

// Маша's runs and practice, one session typed with the names swapped and
// the class on the other case; Петя's runs and practice stay.
TEST(ForgetPractice, TheSessionsOfEverySpellingGoWithTheRunsAndNoByteOfTheNameIsLeft) {
    // Three things are checked after one erasure: the report's text, the rows left in both kinds
    // of tables, and the raw bytes of the journal.
    Workspace space;
    const std::vector<RunRow> rows = {Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1, 1),
                                      Attempt(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 1, 2),
                                      Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 2, 3)};
    const std::vector<sample::PracticeSessionRow> practice = {Practice(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1, 12),
                                                              Practice(u"Иванова"_qs, u"Маша"_qs, u"3б"_qs, 2, 5),
                                                              Practice(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 1, 7),
                                                              Practice(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 3, 4)};
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    QString problem;
    ASSERT_TRUE(sample::AddPracticeToSqlite(journal, practice, &problem)) << problem.toStdString();
    // Shows that the name can be found as UTF-8 in the file before the erasure; without this, its
    // absence afterwards would prove nothing.
    ASSERT_TRUE(BytesOf(journal).contains(u"Маша"_qs.toUtf8()));

    const Result result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--forget"),
                                        QStringLiteral("Маша Иванова"), QStringLiteral("--class"), QStringLiteral("3Б")},
                                       "да\n");
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The count has a second half, because this journal holds practice of the pupil: sessions 0
    // and 1, the latter typed with names swapped and «3б». The headings below name the practice
    // too.
    const QString count = u"  "_qs + journal + u" — 2 попытки и 2 занятия тренировки"_qs;
    EXPECT_EQ(QString::fromUtf8(result.out),
              QStringList({u"Будут удалены все попытки и занятия тренировки ученика «Маша Иванова», класс 3Б:"_qs,
                           count,
                           u"Удалить? Введите «да»: Удалены попытки и занятия тренировки ученика «Маша Иванова», класс 3Б:"_qs,
                           count,
                           kUnreached,
                           {}})
                  .join(u'\n'));
    EXPECT_EQ(Left(journal), AsLeft({rows[1]}));
    // The sessions of the other pupil stay with their 7 and 4 answers, though his runs and
    // sessions lie in the same tables.
    EXPECT_EQ(PracticeLeft(journal), AsLeft({practice[2], practice[3]}));
    // Rows that no query returns any more can still be readable in the file, since SQLite may
    // leave deleted content in freed space. That is why the bytes are searched and not just the
    // tables.
    const QByteArray bytes = BytesOf(journal);
    EXPECT_FALSE(bytes.contains(u"Маша"_qs.toUtf8()));
    EXPECT_FALSE(bytes.contains(u"Иванова"_qs.toUtf8()));
    for (const int i : {0, 1}) EXPECT_FALSE(bytes.contains(practice[std::size_t(i)].sessionId.toUtf8())) << i;
    // The other pupil's name must still be found, which shows that the bytes were really read and
    // the searches above didn't pass on an empty result.
    EXPECT_TRUE(bytes.contains(u"Сидоров"_qs.toUtf8()));
}

// A pupil who only practised is found by his sessions; on a second
// journal kept before the practice the runs are erased alone.
struct PracticeOnlyCase {
    friend void PrintTo(const PracticeOnlyCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool runOnAnOldJournal;  // a run of the pupil on a journal without the practice tables
    const char16_t* said;
    const char16_t* first;   // the line of the journal with the practice
    const char16_t* second;  // that of the old journal
};

class ForgetPracticeOnly : public testing::TestWithParam<PracticeOnlyCase> {};

// The pupil has no run in the first journal, so only the practice can lead to her there. The
// second journal must be read and erased from without its practice tables causing an error.
TEST_P(ForgetPracticeOnly, IsFoundAndErased) {
    const PracticeOnlyCase& c = GetParam();
    Workspace space;
    const std::vector<RunRow> rows = {Attempt(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 1, 2)};
    const std::vector<sample::PracticeSessionRow> practice = {Practice(u"Алёна"_qs, u"Зуева"_qs, u"3Б"_qs, 1, 6),
                                                              Practice(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 1, 7)};
    const QString journal = space.Journal(QStringLiteral("pc1.sqlite"), rows);
    QString problem;
    ASSERT_TRUE(sample::AddPracticeToSqlite(journal, practice, &problem)) << problem.toStdString();
    // The old journal gets the pupil's run in one case and only the other pupil's in the second.
    // Either way the rows left after the erasure must be the same.
    const std::vector<RunRow> old = {Attempt(u"Алёна"_qs, u"Зуева"_qs, u"3Б"_qs, 2, 3), rows[0]};
    const QString oldJournal = space.Journal(QStringLiteral("pc2.sqlite"), c.runOnAnOldJournal ? old : rows);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("before-practice"));
        db.setDatabaseName(oldJournal);
        ASSERT_TRUE(db.open());
        QSqlQuery drop(db);
        // Turns a current journal into one from before the practice. The answers are dropped
        // before the sessions whose identifiers they carry, and IF EXISTS lets the loop pass over
        // a table that isn't there.
        for (const char* table : {"practice_delivered", "practice_answers", "practice_sessions"})
            ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table)));
    }
    // Done before the report is started, so that the test no longer holds the file open.
    QSqlDatabase::removeDatabase(QStringLiteral("before-practice"));

    const Result result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--journal"), oldJournal,
                                        QStringLiteral("--forget"), QStringLiteral("Алёна Зуева"), QStringLiteral("--class"),
                                        QStringLiteral("3Б"), QStringLiteral("--yes")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(result.out), QStringList({QString::fromUtf16(c.said),
                                                          u"  "_qs + journal + u" — "_qs + QString::fromUtf16(c.first),
                                                          u"  "_qs + oldJournal + u" — "_qs + QString::fromUtf16(c.second),
                                                          kUnreached,
                                                          {}})
                                                 .join(u'\n'));
    EXPECT_EQ(PracticeLeft(journal), AsLeft({practice[1]}));
    // The first journal's runs belong to the other pupil and must be untouched, although practice
    // was deleted from the same file.
    EXPECT_EQ(Left(journal), AsLeft(rows));
    EXPECT_EQ(Left(oldJournal), AsLeft(rows));
    // The surname stood in the first journal only in the practice session, so this covers the
    // practice tables' bytes on their own.
    EXPECT_FALSE(BytesOf(journal).contains(u"Зуева"_qs.toUtf8()));
}

// A journal's line leaves out what it has none of: with a session and no runs it reads «1 занятие
// тренировки», not «0 попыток и…». Where nothing at all is found it says «0 попыток». The heading
// speaks of attempts as soon as one journal has a run.
INSTANTIATE_TEST_SUITE_P(
    Journals, ForgetPracticeOnly,
    testing::Values(PracticeOnlyCase{"NoRunAnywhere", false, u"Удалены занятия тренировки ученика «Алёна Зуева», класс 3Б:",
                                     u"1 занятие тренировки", u"0 попыток"},
                    PracticeOnlyCase{"ARunOnAJournalWithoutPractice", true,
                                     u"Удалены попытки и занятия тренировки ученика «Алёна Зуева», класс 3Б:",
                                     u"1 занятие тренировки", u"1 попытка"}),
    [](const auto& test) { return std::string(test.param.name); });

// On a school's server: the pupil's practice goes with his runs; an account
// that may erase runs but not practice is told so, and nothing is erased.
struct ServerPracticeCase {
    friend void PrintTo(const ServerPracticeCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool owner;  // the database's owner, else an account refused the practice
};

class ForgetPracticeOnAServer : public testing::TestWithParam<ServerPracticeCase> {};

// The database is filled by its owner in both cases; only the report's own connection changes.
// What is left is then read through the test's access to the server, so the limited account's
// rights don't affect the check.
TEST_P(ForgetPracticeOnAServer, AsOnAFile) {
    const ServerPracticeCase& c = GetParam();
    const std::vector<RunRow> rows = {Attempt(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1, 1),
                                      Attempt(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 1, 3)};
    const std::vector<sample::PracticeSessionRow> practice = {Practice(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, 1, 8),
                                                              Practice(u"Иванова"_qs, u"Маша"_qs, u"3 б"_qs, 2, 3),
                                                              Practice(u"Петя"_qs, u"Сидоров"_qs, u"3Б"_qs, 2, 5)};
    pgtest::PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.Ok()) << server.Error();
    std::string database = std::string("forget_practice_") + c.name;
    for (char& ch : database) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(server.CreateDatabase(database)) << server.Error();
    const QString owner = QString::fromStdString(server.SuperConnection(database));
    {
        QString problem;
        ASSERT_TRUE(journal::OpenPostgres(QStringLiteral("fill"), owner, &problem)) << problem.toStdString();
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("fill"));
        // The runs go in first, and the practice is tried only if that succeeded, so the message
        // belongs to the step that failed.
        ASSERT_TRUE(sample::InsertRuns(db, rows, &problem) && sample::InsertPractice(db, practice, &problem))
            << problem.toStdString();
    }
    // The handle taken above has gone out of scope with its block, as Qt requires before a
    // connection is removed.
    journal::CloseDatabase(QStringLiteral("fill"));
    QString connection = owner;
    if (!c.owner) {
        // Roles belong to the whole PostgreSQL server and outlast this database, so the role is
        // created only if it isn't there yet. Rights on tables belong to the database and are
        // granted anew. The account may read all four tables but delete from just two, runs and
        // answers.
        ASSERT_TRUE(server.Exec("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'forget_runs_only') "
                                "THEN CREATE ROLE forget_runs_only LOGIN PASSWORD 'runs-only'; END IF; END $$; "
                                "GRANT USAGE ON SCHEMA public TO forget_runs_only; "
                                "GRANT SELECT, DELETE ON runs, answers TO forget_runs_only; "
                                "GRANT SELECT ON practice_sessions, practice_answers TO forget_runs_only",
                                {}, database))
            << server.Error();
        connection = QString::fromStdString(server.Connection(database, "forget_runs_only", "runs-only"));
    }
    Workspace space;
    const Result result = space.Report({QStringLiteral("--connection"), connection, QStringLiteral("--forget"),
                                        QStringLiteral("Маша Иванова"), QStringLiteral("--class"), QStringLiteral("3Б"),
                                        QStringLiteral("--yes")});
    std::vector<std::vector<std::string>> runsLeft, want;
    for (const auto& row : server.Rows("SELECT run_id FROM runs ORDER BY run_id", {}, database)) runsLeft.push_back(row);
    // The limited account could delete from runs, yet all of them are expected to remain: when the
    // practice can't be erased, the runs must not go alone.
    for (const RunRow& row : c.owner ? std::vector<RunRow>{rows[1]} : rows) want.push_back({row.runId.toStdString()});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(runsLeft, want);
    std::multiset<QString> sessionsLeft;
    // The fields come in the order that AsLeft() joins them, and the numbers in GROUP BY stand for
    // the first four columns selected.
    for (const auto& row : server.Rows("SELECT s.session_id, s.surname, s.first_name, s.class_name, count(a.session_id) "
                                       "FROM practice_sessions s LEFT JOIN practice_answers a ON a.session_id = "
                                       "s.session_id GROUP BY 1, 2, 3, 4",
                                       {}, database)) {
        QStringList fields;
        for (const std::string& field : row) fields << QString::fromStdString(field);
        sessionsLeft.insert(fields.join(u'|'));
    }
    EXPECT_EQ(sessionsLeft, AsLeft(c.owner ? std::vector<sample::PracticeSessionRow>{practice[2]} : practice));
    // Built from the connection the report was given, not from the owner's, because the name
    // printed must be that of the source in use.
    const QString serverName = report::Source{report::Source::Kind::Server, connection}.Name();
    if (c.owner) {
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(result.out),
                  QStringList({u"Удалены попытки и занятия тренировки ученика «Маша Иванова», класс 3Б:"_qs,
                               u"  "_qs + serverName + u" — 1 попытка и 2 занятия тренировки"_qs,
                               kUnreached,
                               {}})
                      .join(u'\n'));
    } else {
        // The refusal comes before any heading: standard output is empty, and the error names the
        // server, the missing right and the tables it concerns. The second line is the same one
        // that ForgetStopped expects for a vanished file.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, QByteArray());
        EXPECT_EQ(result.ErrLines(),
                  (QStringList{u"school-quiz-report: журнал на сервере "_qs + serverName +
                                   u" не читается: этой учётной записи не дано право удалять занятия тренировки (таблицы "
                                   "practice_sessions и practice_answers); удаляйте учеников учётной записью владельца базы"_qs,
                               u"В этом журнале и в названных после него ничего не удалено: повторите, когда он будет "
                               "доступен."_qs}));
    }
}

// The case names end up in the database names as well, so they consist of letters only.
INSTANTIATE_TEST_SUITE_P(Accounts, ForgetPracticeOnAServer,
                         testing::Values(ServerPracticeCase{"Owner", true}, ServerPracticeCase{"RunsOnly", false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
