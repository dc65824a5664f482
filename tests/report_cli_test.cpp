// SPDX-License-Identifier: GPL-3.0-or-later
// school-quiz-report run as a teacher runs it: which journals it reads,
// which runs it takes, how it fails, and the erasing of a pupil's runs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/connection.h"
#include "journal/schema.h"
#include "journal/sqlite.h"
#include "tests/support/pg_server.h"
#include "tests/support/report_test.h"

namespace {

using reporttest::Result;
using reporttest::Workspace;
using sample::RunRow;

// A moment in 2026, always in UTC. The local date a filter sees comes from the run's own offset,
// so At(10, 5, 21) is 21:00 on 5 October here but midnight of 6 October for a pupil at +03:00.
QDateTime At(int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

// The list passed on holds one number between 1 and 20, derived from the seed: seed 1 gives 2,
// seed 19 gives 20, and seed 20 wraps round to 1. The seed itself is handed on as well.
RunRow PupilRun(const QString& first, const QString& surname, const QString& className, const QDateTime& time,
                unsigned seed = 1) {
    return sample::RunWithMistakes(first, surname, className, time, {1 + int(seed % 20)}, seed);
}

// The run identifiers in the spreadsheet file the report wrote.
std::multiset<QString> RunIds(const Result& result) {
    // A multiset keeps repeats, so a run that the report wrote twice shows up as two equal
    // identifiers and fails the comparison. A set would hide exactly the fault the journal tests
    // look for.
    std::multiset<QString> ids;
    std::set<QString> distinct;
    // Every answer has a line of its own, so the same identifier stands on many lines. Only the
    // line whose seventh column is 1 is taken, which counts a run once however many answers it
    // has.
    const auto rows = reporttest::ReadCsv(result.out);
    // Starts at 1 to pass over the header. An empty row is skipped before its columns are indexed,
    // and output without rows leaves the result empty.
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (!rows[i].isEmpty() && rows[i][6] == u"1"_qs) ids.insert(rows[i][0]);
    return ids;
}

// The number of lines without the header. The size becomes an int before the subtraction, so
// output with no rows gives -1 instead of wrapping round to a huge unsigned value.
int Lines(const Result& result) { return int(reporttest::ReadCsv(result.out).size()) - 1; }

// Four runs are stored but only three differ. The shared run stands first in one journal and last
// in the other, so recognising it cannot depend on its place in the file.
TEST(ReportJournals, ARunInTwoJournalsCountsOnce) {
    Workspace space;
    const RunRow shared = PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9), 1);
    const RunRow first = PupilRun(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(10, 1, 10), 2);
    const RunRow second = PupilRun(u"Мария"_qs, u"Смирнова"_qs, u"3Б"_qs, At(10, 2, 11), 3);
    const QString a = space.Journal(QStringLiteral("pc1.sqlite"), {shared, first});
    const QString b = space.Journal(QStringLiteral("pc2.sqlite"), {second, shared});

    const Result csv = space.Report({QStringLiteral("--journal"), a, QStringLiteral("--journal"), b, QStringLiteral("--csv")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // The order of the lines is not compared here, only which runs were written and how often.
    EXPECT_EQ(RunIds(csv), (std::multiset<QString>{shared.runId, first.runId, second.runId}));
    // Three runs of 20 answers each make 60 lines. Counting the shared run twice would give 80.
    EXPECT_EQ(Lines(csv), 60);

    // The page sums up the journals separately from the spreadsheet file, so the same merging is
    // checked there too, through its total.
    const QString page = space.Path(QStringLiteral("page.html"));
    ASSERT_EQ(space.Report({QStringLiteral("--journal"), a, QStringLiteral("--journal"), b, QStringLiteral("-o"), page}).exitCode,
              0);
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(u"Всего 3\u00a0попытки."_qs));
}

// PrintTo is found by googletest through the argument's type. Without it a failing case would be
// printed as raw bytes instead of its name. The same friend stands in the other case types below.
struct FilterCase {
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<const char*> arguments;
    // The test uses these as unchecked subscripts, so they must lie between 0 and 4 and be changed
    // together with the rows.
    std::vector<int> runs;  // indices into the journal below
};

// An empty fixture ties the suite to its case type. The cases themselves are attached by
// INSTANTIATE_TEST_SUITE_P, and a TEST_P without one would not run.
class ReportFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(ReportFilter, TakesTheRunsChosen) {
    // Local dates are those of the pupil's computer: +03:00 unless set.
    std::vector<RunRow> rows = {
        PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 5, 20, 59), 1),  // 5 Oct 23:59 local
        PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 5, 21, 0), 2),   // 6 Oct 00:00 local
        PupilRun(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(10, 6, 9), 3),
        PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3Б"_qs, At(10, 7, 9), 4),
        PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3Б"_qs, At(10, 8, 1), 5),  // 7 Oct 20:00 at -05:00
    };
    // Has to be set before the journal is written from these rows. 01:00 UTC on 8 October less 300
    // minutes is 20:00 on 7 October; with +03:00 it would be 04:00 on the 8th and drop out of the
    // case that asks for the 7th alone.
    rows[4].utcOffsetMinutes = -300;
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    // The answers file is requested because RunIds reads the run identifiers back from its lines.
    // The arguments of the case are added after these.
    QStringList arguments{QStringLiteral("--journal"), journal, QStringLiteral("--csv")};
    for (const char* a : GetParam().arguments) arguments << QString::fromUtf8(a);
    const Result result = space.Report(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Built from the stored rows, so the cases name runs by index and need not know their
    // identifiers. A case that chooses nobody expects an empty set together with exit code 0.
    std::multiset<QString> want;
    for (int i : GetParam().runs) want.insert(rows[i].runId);
    EXPECT_EQ(RunIds(result), want);
}

// Runs 0 and 1 are a minute apart and both fall on 5 October in UTC, yet --since 2026-10-06 takes
// only the second, because local dates count. --until includes the whole day named. A first name
// alone matches no pupil. The names become part of the test names, so they must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Choices, ReportFilter,
    testing::Values(FilterCase{"Everything", {}, {0, 1, 2, 3, 4}}, FilterCase{"Class", {"--class", "3А"}, {0, 1, 2}},
                    FilterCase{"Pupil", {"--pupil", "Анна Иванова"}, {0, 1, 3, 4}},
                    FilterCase{"PupilOfAClass", {"--pupil", "Анна Иванова", "--class", "3Б"}, {3, 4}},
                    FilterCase{"SinceLocalMidnight", {"--since", "2026-10-06"}, {1, 2, 3, 4}},
                    FilterCase{"UntilTheDayIncluded", {"--until", "2026-10-05"}, {0}},
                    FilterCase{"TheOffsetOfThePupilsComputer", {"--since=2026-10-07", "--until=2026-10-07"}, {3, 4}},
                    FilterCase{"ALeapDayOfALeapYear", {"--until", "29.02.2028", "--since", "2024-02-29"}, {0, 1, 2, 3, 4}},
                    FilterCase{
                        "DatesAsRussianDocumentsWriteThem", {"--since", "06.10.2026", "--until", "7.10.2026"}, {1, 2, 3, 4}},
                    FilterCase{"NoOne", {"--pupil", "Анна"}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// The strings are UTF-8 and go through QString::fromUtf8 on the way to the command line, so
// Cyrillic arguments arrive as a teacher would type them.
struct UsageCase {
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<const char*> arguments;
    const char* line;  // what the first line says after the program's name
};

class BadArguments : public testing::TestWithParam<UsageCase> {};

// The line names the first fault; the usage follows it.
TEST_P(BadArguments, EndWithCodeTwoTheLineAndTheUsage) {
    // No journal is created in this workspace. Code 2 must come out all the same, which shows that
    // the arguments are judged before any journal is looked for; an unreadable journal would end
    // with code 1.
    Workspace space;
    QStringList arguments;
    for (const char* a : GetParam().arguments) arguments << QString::fromUtf8(a);
    const Result result = space.Report(arguments);
    EXPECT_EQ(result.exitCode, 2);
    // Standard output stays empty so that a redirected report never holds a complaint or the
    // usage.
    EXPECT_TRUE(result.out.isEmpty());
    const QStringList lines = result.ErrLines();
    // Stops the test here when nothing was said, since the next line indexes the first element.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], u"school-quiz-report: "_qs + QString::fromUtf8(GetParam().line));
    // The second line is read next, so its presence is asserted first, and the whole error text is
    // shown if it is absent.
    ASSERT_GE(lines.size(), 2) << result.err.toStdString();
    EXPECT_EQ(lines[1], u"Использование: school-quiz-report [ЖУРНАЛ] [ОТБОР] [ВЫВОД]"_qs);
}

// Faults are named in the order of the command line: in "--journal a 3А --colour" the word a is
// the value of --journal, so 3А is the first fault. A good date given earlier does not excuse a
// bad one later. Asking for help does not excuse an unknown option, although ReportHelp shows that
// it does excuse a forbidden combination.
INSTANTIATE_TEST_SUITE_P(
    Usage, BadArguments,
    testing::Values(UsageCase{"UnknownOption", {"--colour"}, "непонятный аргумент: --colour"},
                    UsageCase{"UnknownOptionWithAValue", {"--colour=red"}, "непонятный аргумент: --colour=red"},
                    UsageCase{"UnknownLetters", {"-csv"}, "непонятный аргумент: -csv"},
                    UsageCase{"LettersRunTogether", {"-ofile"}, "непонятный аргумент: -ofile"},
                    UsageCase{"AValueAfterOneDash", {"-o=x"}, "непонятный аргумент: -o=x"},
                    UsageCase{"OneLetterAfterTwoDashes", {"--o", "x"}, "непонятный аргумент: --o"},
                    UsageCase{"TwoDashesAlone", {"--", "3А"}, "непонятный аргумент: --"},
                    UsageCase{"AValueForASwitch", {"--open=yes"}, "непонятный аргумент: --open=yes"},
                    UsageCase{"StrayWord", {"3А"}, "непонятный аргумент: 3А"},
                    UsageCase{"EmptyWord", {""}, "непонятный аргумент: "}, UsageCase{"Dash", {"-"}, "непонятный аргумент: -"},
                    UsageCase{"TheFirstFaultIsNamed", {"--journal", "a", "3А", "--colour"}, "непонятный аргумент: 3А"},
                    UsageCase{"TheFirstOfTwoUnknown", {"--colour", "3А"}, "непонятный аргумент: --colour"},
                    UsageCase{"MissingValue", {"--journal"}, "после --journal нужно значение"},
                    UsageCase{"MissingFileName", {"--csv", "-o"}, "после -o нужно значение"},
                    UsageCase{"MissingFileNameLong", {"--csv", "--output"}, "после --output нужно значение"},
                    UsageCase{"NotADate",
                              {"--since", "05/10/2026"},
                              "--since: дата пишется как ГГГГ-ММ-ДД или ДД.ММ.ГГГГ, например 2026-09-01 или 01.09.2026"},
                    UsageCase{"AnUnknownCsvForm",
                              {"--csv", "-o", "x.csv", "--csv=pupils"},
                              "--csv: вид таблицы — runs (строка на попытку), answers (строка на ответ) "
                              "или practice (строка на пример тренировки)"},
                    UsageCase{"FoldWithCsv", {"--csv", "runs", "--fold"}, "--fold меняет рисунок таблицы на странице: без --csv"},
                    UsageCase{"RosterWithoutAFile", {"--roster="}, "--roster: нужно имя файла списка класса"},
                    UsageCase{"TheFirstBadDate",
                              {"--until", "2026-2-30", "--since", "x"},
                              "--until: дата пишется как ГГГГ-ММ-ДД или ДД.ММ.ГГГГ, например 2026-09-01 или 01.09.2026"},
                    UsageCase{"ARepeatedDate",
                              {"--since", "2026-01-01", "--since", "2026-1-01"},
                              "--since: дата пишется как ГГГГ-ММ-ДД или ДД.ММ.ГГГГ, например 2026-09-01 или 01.09.2026"},
                    UsageCase{"ForgetWithoutClass", {"--forget", "Анна Иванова"}, "--forget требует --class"},
                    UsageCase{"ForgetWithAPageFile",
                              {"--forget", "Анна Иванова", "--class", "3А", "-o", "x.html"},
                              "--forget не пишет отчёт: без --csv, --open и -o"},
                    UsageCase{"ForgetWithAPupil",
                              {"--forget", "Анна Иванова", "--class", "3А", "--pupil", "x"},
                              "--forget удаляет все попытки ученика: --pupil, --since и --until с ним не задаются"},
                    UsageCase{"ForgetNoOne", {"--forget", " ", "--class", "3А"}, "--forget: нужно имя и фамилия ученика"},
                    UsageCase{"YesAlone", {"--yes"}, "--yes задаётся только с --forget"},
                    UsageCase{"OpenAndCsv", {"--open", "--csv"}, "--open показывает страницу сам: без --csv и -o"},
                    UsageCase{"OpenAndAFile", {"--open", "-o", "x"}, "--open показывает страницу сам: без --csv и -o"},
                    UsageCase{"EmptyOutputName", {"-o", ""}, "-o: нужно имя файла"},
                    UsageCase{"EmptyOutputNameLong", {"--output="}, "-o: нужно имя файла"},
                    UsageCase{"HelpAndAnUnknownOption", {"--help", "--colour"}, "непонятный аргумент: --colour"},
                    UsageCase{"AValueForHelp", {"--help=1"}, "непонятный аргумент: --help=1"}),
    [](const auto& test) { return std::string(test.param.name); });

// Like UsageCase with the exit code added, because a date can fail in two ways: 1 for a
// well-written date that cannot be used, 2 for text that is no date.
struct DateCase {
    friend void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<const char*> arguments;
    int exitCode;
    const char* line;  // what the first line says after the program's name
};

class DateArguments : public testing::TestWithParam<DateCase> {};

// Dates written rightly that make no span of days are the teacher's slip,
// said in one line of its own with code 1; what is no date at all is a
// misuse of the command, followed by the usage.
TEST_P(DateArguments, AreRefusedInOneLine) {
    Workspace space;
    QStringList arguments;
    for (const char* a : GetParam().arguments) arguments << QString::fromUtf8(a);
    // No journal exists here either, so a complaint about the dates has to come before any attempt
    // to read one.
    const Result result = space.Report(arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    EXPECT_TRUE(result.out.isEmpty());
    const QStringList lines = result.ErrLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], u"school-quiz-report: "_qs + QString::fromUtf8(GetParam().line));
    // Only code 1 promises a single line. With code 2 the usage follows, so the number of lines is
    // left unchecked.
    if (GetParam().exitCode == 1) {
        EXPECT_EQ(lines.size(), 1) << result.err.toStdString();
    }
}

// The message about an empty span writes both dates in the dotted form, so 2026-12-02 comes back
// as 02.12.2026. The message about a day that does not exist repeats the teacher's own form
// without the blanks around it. When one date is garbage and a later one is merely impossible, the
// garbage is named and the code is 2.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateArguments,
    testing::Values(DateCase{"SinceAfterUntil",
                             {"--since", "01.01.2027", "--until", "01.12.2026"},
                             1,
                             "--since 01.01.2027 позже --until 01.12.2026: в эти даты не попадает ни один день"},
                    DateCase{"SinceADayAfterUntilInEitherOrder",
                             {"--until=2026-12-01", "--since=2026-12-02"},
                             1,
                             "--since 02.12.2026 позже --until 01.12.2026: в эти даты не попадает ни один день"},
                    DateCase{"TheThirtyFirstOfFebruary", {"--since", "31.02.2026"}, 1, "--since: дня 31.02.2026 нет в календаре"},
                    DateCase{"LeapDayOfACommonYear", {"--until", "29.02.2026"}, 1, "--until: дня 29.02.2026 нет в календаре"},
                    DateCase{"LeapDayOfACommonYearIso", {"--until=2027-02-29"}, 1, "--until: дня 2027-02-29 нет в календаре"},
                    DateCase{"AThirteenthMonth", {"--since", " 2026-13-01 "}, 1, "--since: дня 2026-13-01 нет в календаре"},
                    DateCase{"Garbage",
                             {"--since", "вчера"},
                             2,
                             "--since: дата пишется как ГГГГ-ММ-ДД или ДД.ММ.ГГГГ, например 2026-09-01 или 01.09.2026"},
                    DateCase{"GarbageBeforeANoDay",
                             {"--since", "2026-09", "--until", "31.02.2026"},
                             2,
                             "--since: дата пишется как ГГГГ-ММ-ДД или ДД.ММ.ГГГГ, например 2026-09-01 или 01.09.2026"}),
    [](const auto& test) { return std::string(test.param.name); });

// The help is the usage that follows a bad argument, on standard output;
// with it nothing is read and no combination is refused.
TEST(ReportHelp, IsTheUsageOnStandardOutputWithCodeZero) {
    Workspace space;
    // Any unknown option would do: it is the cheapest way to get the usage text, against which the
    // help is then compared.
    const Result bad = space.Report({QStringLiteral("--colour")});
    // Drops the first line, which holds the complaint, and keeps all the rest including the final
    // newline, so that the help can be compared character for character.
    const QString usage = QString::fromUtf8(bad.err).section(u'\n', 1);
    ASSERT_TRUE(usage.startsWith(u"Использование: school-quiz-report"_qs)) << bad.err.toStdString();
    // The last two lists would fail without the help option: --yes is refused when it stands
    // without --forget, and the journal named does not exist.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("-h")},
          QStringList{QStringLiteral("--yes"), QStringLiteral("--help")},
          QStringList{QStringLiteral("--journal"), space.Path(QStringLiteral("none.sqlite")), QStringLiteral("-h")}}) {
        const Result help = space.Report(arguments);
        EXPECT_EQ(help.exitCode, 0) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(help.out), usage) << arguments.join(u' ').toStdString();
    }
    // The loop only shows that the help and the usage agree with each other. These two checks look
    // at what the text itself says.
    EXPECT_TRUE(usage.contains(u"--journal ФАЙЛ"_qs));
    EXPECT_TRUE(usage.contains(u"--forget \"ИМЯ ФАМИЛИЯ\" --class КЛАСС"_qs));
}

// Both forms of the report are tried, since the page and the spreadsheet file must fail in the
// same way: code 1, one line, and the name of the file in it.
TEST(ReportOutput, AFileThatCannotBeWrittenEndsWithCodeOneAndOneLine) {
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9))});
    // The folder is never created, so the file cannot be made by any user, the superuser included.
    // Taking away rights would not be enough for a test that may run as root.
    const QString target = space.Path(QStringLiteral("no-such-folder/page.html"));
    for (const QStringList& csv : {QStringList{}, QStringList{QStringLiteral("--csv")}}) {
        const Result result = space.Report(QStringList{QStringLiteral("--journal"), journal, QStringLiteral("-o"), target} +
                                           csv);
        EXPECT_EQ(result.exitCode, 1);
        // Asserted rather than expected, because the first element is read straight after.
        ASSERT_EQ(result.ErrLines().size(), 1) << result.err.toStdString();
        EXPECT_TRUE(result.ErrLines()[0].startsWith(u"school-quiz-report: файл "_qs + target + u" не записан"_qs))
            << result.err.toStdString();
    }
}

// Saving by writing a new file and renaming it over the old one would put a regular file in the
// pipe's place. The test holds that such a target is written into directly.
TEST(ReportOutput, WhatIsNotARegularFileIsWrittenToNotReplaced) {
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9))});
    const QString pipe = space.Path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening a pipe for writing waits until somebody opens it for reading, so the reader is
    // started before the report. Without it the report could hang.
    QProcess reader;
    reader.start(QStringLiteral("cat"), {pipe});
    ASSERT_TRUE(reader.waitForStarted(10000));
    const Result result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("-o"), pipe});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // cat ends when the last writer closes the pipe. If the report had replaced the pipe, cat
    // would still be waiting for a writer and this would run into its 30 seconds.
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_TRUE(reader.readAllStandardOutput().startsWith("<!DOCTYPE html>"));
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &status), 0);
    // The name must still belong to a pipe after the run, not to a regular file put in its place.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// The permission bits including set-user, set-group and sticky. If the file cannot be examined the
// result is mode_t(-1), which no masked value can equal, so a missing file fails a comparison
// instead of passing it.
mode_t Mode(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

struct KindCase {
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<const char*> arguments;  // besides the journal and the output
    // Enough to tell the two outputs apart, and compared as raw bytes. It ends at the first NUL,
    // as any C string does.
    const char* begins;                  // what the file begins with
};

// The spreadsheet file is recognised by the UTF-8 byte order mark at its start. The values are
// kept in a constant so that a further output form is added here once for all tests of ReportFile.
const auto kKinds = testing::Values(KindCase{"Page", {}, "<!DOCTYPE html>"},
                                    KindCase{"Spreadsheet", {"--csv"}, "\xEF\xBB\xBF"});

class ReportFile : public testing::TestWithParam<KindCase> {
protected:
    // Puts together the journal, the arguments of the output form and where the output goes, in
    // that order, so that each test states only its own target.
    QStringList Arguments(const QString& journal, const QStringList& output) const {
        QStringList arguments{QStringLiteral("--journal"), journal};
        for (const char* a : GetParam().arguments) arguments << QString::fromUtf8(a);
        return arguments + output;
    }
};

// The page and the spreadsheet file hold children's names.
TEST_P(ReportFile, IsCreatedReadableByItsOwnerOnly) {
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9))});
    // The report inherits this mask from the test. It is set explicitly because under a stricter
    // one, such as 077, an ordinary new file would come out as 0600 anyway and the check would
    // prove nothing. With 022 a careless 0666 becomes 0644 and is noticed.
    const mode_t before = ::umask(022);  // the usual one, which leaves new files readable by all
    const QString created = space.Path(QStringLiteral("new.out"));
    const Result result = space.Report(Arguments(journal, {QStringLiteral("-o"), created}));
    // A file of the teacher's keeps the rights the teacher gave it.
    const QString kept = space.Path(QStringLiteral("kept.out"));
    // Creates an empty file: the temporary QFile closes it again at the end of the statement.
    QFile(kept).open(QIODevice::WriteOnly);
    // 0640 is chosen to differ both from 0600, which the report gives its own new files, and from
    // 0644, which the mask would give. Either of those afterwards would mean the file was made
    // anew with other rights.
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    const Result again = space.Report(Arguments(journal, {QStringLiteral("-o"), kept}));
    ::umask(before);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(Mode(created), 0600u);
    EXPECT_EQ(Mode(kept), 0640u);
    // Right permissions are not enough: the file that existed before was empty, so finding the
    // expected beginning shows that it was really written.
    for (const QString& file : {created, kept}) {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().startsWith(GetParam().begins)) << file.toStdString();
    }
}

// Replacing a file by renaming needs only write access to the folder, so a read-only file could be
// lost that way. The test demands a refusal with the rights and the contents left as they were.
TEST_P(ReportFile, OverAFileTheTeacherMayNotWriteIsRefusedAndTheFileKept) {
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9))});
    const QString target = space.Path(QStringLiteral("protected.out"));
    {
        // The inner block closes the file, and so flushes the text, before the rights are taken
        // away and the report runs.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept as it was\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    // Refused for the superuser as well, who may write anywhere: the file
    // is protected all the same.
    const Result result = space.Report(Arguments(journal, {QStringLiteral("-o"), target}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty());
    ASSERT_EQ(result.ErrLines().size(), 1) << result.err.toStdString();
    // The whole line is compared, with the cause at its end: the teacher learns that the file is
    // protected, not just that writing failed.
    EXPECT_EQ(result.ErrLines()[0], u"school-quiz-report: файл "_qs + target + u" не записан: он защищён от записи"_qs)
        << result.err.toStdString();
    // The refusal must not have changed the rights on the way, for instance by making the file
    // writable first.
    EXPECT_EQ(Mode(target), 0444u);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An output that was opened and truncated before the refusal would show here as an empty or
    // shorter file.
    EXPECT_EQ(file.readAll(), QByteArray("kept as it was\n"));
}

TEST_P(ReportFile, DashIsTheStandardOutput) {
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9))});
    // Clears a file of that name left in the current folder by an earlier run, which would
    // otherwise make the check in the loop fail without cause.
    QFile::remove(QStringLiteral("-"));
    // The separate and the joined spelling of the option are tried, because a dash handled in only
    // one of them would create a file named "-" with the other.
    for (const QStringList& output :
         {QStringList{QStringLiteral("-o"), QStringLiteral("-")}, QStringList{QStringLiteral("--output=-")}}) {
        const Result result = space.Report(Arguments(journal, output));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
        EXPECT_TRUE(result.out.startsWith(GetParam().begins)) << output.join(u' ').toStdString();
        // The beginning alone could come from a report without pupils, so a surname from the
        // journal is looked for as well.
        EXPECT_TRUE(result.out.contains("Иванова")) << output.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(QStringLiteral("-"))) << "a file named - was written";
        // Removed again so that a failure in the first round does not make the second one fail
        // too.
        QFile::remove(QStringLiteral("-"));
    }
}

// Each of the three TEST_P of ReportFile runs for both forms, six tests together.
INSTANTIATE_TEST_SUITE_P(Kinds, ReportFile, kKinds, [](const auto& test) { return std::string(test.param.name); });

TEST(ReportJournals, AJournalInAFolderTheTeacherMayNotWriteIsRead) {
    // Copied onto a read-only stick, say: the write-ahead log's files cannot
    // be made beside it.
    Workspace space;
    // Two runs with different seeds, so that the reading is shown to be complete and not to stop
    // after the first.
    const std::vector<RunRow> rows = {PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9), 1),
                                      PupilRun(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(10, 1, 10), 2)};
    QDir().mkpath(space.Path(QStringLiteral("stick")));
    const QString journal = space.Journal(QStringLiteral("stick/journal.sqlite"), rows);
    // The shared-memory file of the write-ahead log must be absent before the report runs.
    // Otherwise its absence could not be asserted afterwards, and the report might be reading with
    // the help of a file it could not have made itself.
    ASSERT_FALSE(QFile::exists(journal + QStringLiteral("-shm")));
    // Reads the whole file each time it is called, once before and once after the report. It gives
    // an empty array when the file cannot be opened.
    const auto bytes = [&journal] {
        QFile file(journal);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    // Reading and entering for everybody, writing for nobody. The rights are set only now, since
    // the folder had to be writable while the journal was being made.
    const auto open = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::ExeOther;
    // The folder of the workspace stays writable for its owner but is opened to others, because
    // the report may run as another user below and has to pass through it to reach the journal.
    QFile::setPermissions(space.Path(QString()), open | QFile::WriteOwner);
    QFile::setPermissions(space.Path(QStringLiteral("stick")), open);
    QFile::setPermissions(journal, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The superuser may write anywhere; an unprivileged user may not.
    QString program = QStringLiteral(SCHOOL_QUIZ_REPORT);
    QStringList arguments{QStringLiteral("--journal"), journal, QStringLiteral("--csv")};
    // Permission bits do not hold back root, so as root the report is started through setpriv as
    // nobody, with the extra groups dropped as well. The report's own path goes into the arguments
    // first, and only then does setpriv take its place as the program.
    if (::geteuid() == 0) {
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), program} +
                    arguments;
        program = QStringLiteral("setpriv");
    }
    // Started through Run and not through the workspace's Report, because the program may be
    // setpriv here.
    const Result result = reporttest::Run(program, arguments, space.Environment());
    // Write access is given back before the first assertion, which may leave the test early.
    // Without it an unprivileged user could not delete the journal when the workspace is cleared
    // away.
    QFile::setPermissions(space.Path(QStringLiteral("stick")), open | QFile::WriteOwner);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    EXPECT_EQ(RunIds(result), (std::multiset<QString>{rows[0].runId, rows[1].runId}));
    EXPECT_FALSE(QFile::exists(journal + QStringLiteral("-shm")));
    // Byte for byte the same, so the journal was neither converted nor had a log folded into it.
    EXPECT_EQ(bytes(), before) << "reading changed the journal";
}

// No --journal is given, so the run can only come from the path in the settings file of the
// workspace.
TEST(ReportJournals, WithoutAJournalGivenTheSettingsNameIt) {
    Workspace space;
    const RunRow run = PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9));
    const QString journal = space.Journal(QStringLiteral("elsewhere.sqlite"), {run});
    QDir().mkpath(space.Path(QStringLiteral("config/school-quiz")));
    QFile settings(space.Path(QStringLiteral("config/school-quiz/school-quiz.conf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[journal]\nbackend=sqlite\npath=" + journal.toUtf8() + "\n");
    // Closing flushes the settings to disk. The report is another process and would otherwise find
    // the file empty.
    settings.close();
    const Result result = space.Report({QStringLiteral("--csv")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(RunIds(result), std::multiset<QString>{run.runId});
}

// Without these two variables there is no folder to look for a journal in. The report must say so,
// instead of trying a path built from nothing and calling that journal unreadable.
TEST(ReportJournals, WithNeitherHomeNorDataFolderTheLineSaysTheJournalsPlaceIsUnknown) {
    Workspace space;
    // A copy, so removing the variables touches neither the test process nor the environment of
    // other workspaces.
    QProcessEnvironment environment = space.Environment();
    environment.remove(QStringLiteral("HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    for (const QStringList& kind : {QStringList{}, QStringList{QStringLiteral("--csv")}}) {
        const Result result = space.Report(kind, environment);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.out.isEmpty());
        const QStringList lines = result.ErrLines();
        ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(u"school-quiz-report: место журнала неизвестно: не заданы ни HOME, ни XDG_DATA_HOME"_qs))
            << lines[0].toStdString();
    }
    // The settings still name it.
    const RunRow run = PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9));
    const QString journal = space.Journal(QStringLiteral("named.sqlite"), {run});
    QDir().mkpath(space.Path(QStringLiteral("config/school-quiz")));
    QFile settings(space.Path(QStringLiteral("config/school-quiz/school-quiz.conf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // Unlike the test above, no backend is named: a path alone is enough to choose a journal in a
    // file. The settings are found although HOME is not set.
    settings.write("[journal]\npath=" + journal.toUtf8() + "\n");
    settings.close();
    const Result named = space.Report({QStringLiteral("--csv")}, environment);
    ASSERT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_EQ(RunIds(named), std::multiset<QString>{run.runId});
}

// A journal that cannot be read: exit code 1 and one line naming it.
enum class Broken { Missing, Folder, NotSqlite, Truncated, NoTables, Locked };

struct BrokenCase {
    friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Broken broken;
    // Looked for anywhere in the line, after the path has been checked separately. It need only be
    // a part of the explanation.
    const char* cause;
};

class UnreadableJournal : public testing::TestWithParam<BrokenCase> {};

TEST_P(UnreadableJournal, EndsWithCodeOneAndOneLineNamingIt) {
    Workspace space;
    std::vector<RunRow> rows;
    // 200 runs a minute apart, from 09:00 to 12:19. They make the file much longer than the 4096
    // bytes that the truncated case leaves intact, so there is something left to damage.
    for (unsigned i = 0; i < 200; ++i)
        rows.push_back(PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9).addSecs(60 * i), i));
    const QString path = space.Path(QStringLiteral("journal.sqlite"));
    // Used twice, to open the locking connection and to close it at the end. The two must agree or
    // the lock would outlive the test.
    const QString lockName = QStringLiteral("holder");
    switch (GetParam().broken) {
    // Nothing is created: the workspace is empty and the path leads nowhere.
    case Broken::Missing: break;
    case Broken::Folder: QDir().mkpath(path); break;
    case Broken::NotSqlite: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Long enough to hold a database header but without one, so the file has to be recognised
        // by its contents and not by its size or its name.
        file.write(QByteArray(8192, 'x'));
        break;
    }
    case Broken::Truncated: {
        space.Journal(QStringLiteral("journal.sqlite"), rows);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The header survives, the pages after the first are garbage.
        file.seek(4096);
        // Writes exactly as many bytes as lay behind the first 4096, so the length of the file
        // stays the same. The header still describes a database of this size, and the damage is
        // met only when the later pages are read.
        file.write(QByteArray(int(file.size() - 4096), '\x5a'));
        break;
    }
    // A sound SQLite database that belongs to something else. It opens without any error, so the
    // report has to look for its own tables.
    case Broken::NoTables: {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
        db.close();
        break;
    }
    case Broken::Locked: {
        // Another program holds the journal with an exclusive lock.
        space.Journal(QStringLiteral("journal.sqlite"), rows);
        // The handles declared here end with this block, but Qt keeps the connection open under
        // its name. That is what holds the lock while the report runs three times below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery lock(db);
        // Set before the transaction begins. With a write-ahead log BEGIN EXCLUSIVE keeps out
        // writers only and others may go on reading; the exclusive locking mode shuts out the
        // readers too.
        ASSERT_TRUE(lock.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // A real change inside the open transaction, never committed. It is rolled back when the
        // connection closes.
        ASSERT_TRUE(lock.exec(QStringLiteral("DELETE FROM answers WHERE question_no = 1")));
        break;
    }
    }
    // The page, the answers file and the runs file.
    for (const QStringList& form :
         {QStringList{}, QStringList{QStringLiteral("--csv")}, QStringList{QStringLiteral("--csv"), QStringLiteral("runs")}}) {
        // The three forms ask the journal for different things, so each of them could meet the
        // fault at a different moment. All must end in the same way, with nothing on standard
        // output even if the fault shows late.
        const Result result = space.Report(QStringList{QStringLiteral("--journal"), path} + form);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.out.isEmpty());
        const QStringList lines = result.ErrLines();
        ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(u"school-quiz-report: журнал "_qs + path + u" не читается: "_qs))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(GetParam().cause))) << lines[0].toStdString();
    }
    // The locking connection has to be closed before the workspace goes. This comes after the
    // switch, when no handle to the connection is left; Qt warns when a connection is removed
    // while still in use.
    if (GetParam().broken == Broken::Locked) journal::CloseDatabase(lockName);
    if (GetParam().broken == Broken::NoTables) QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// Each cause gets words of its own. A lock in particular must not be reported as damage, since the
// journal is readable again once the other program lets go.
INSTANTIATE_TEST_SUITE_P(Journals, UnreadableJournal,
                         testing::Values(BrokenCase{"Missing", Broken::Missing, "файла нет"},
                                         BrokenCase{"AFolder", Broken::Folder, "это не файл"},
                                         BrokenCase{"NotSqlite", Broken::NotSqlite, "это не файл журнала"},
                                         BrokenCase{"Corrupt", Broken::Truncated, "повреждён"},
                                         BrokenCase{"NoJournalTables", Broken::NoTables, "нет таблиц журнала"},
                                         BrokenCase{"LockedByAnotherProgram", Broken::Locked, "занят другой программой"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ReportJournals, MoreJournalsThanOpenFilesAllowSayThatAndNotThatAJournalIsUnreadable) {
    Workspace space;
    const QString first = space.Journal(QStringLiteral("pc0.sqlite"),
                                        {PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9))});
    // Every computer of a school: 400 sound journals, the same runs in each.
    QStringList journals{first};
    // Copying one finished file is much cheaper than building 400 journals, and it makes the
    // expected result simple: the same single run everywhere.
    for (int i = 1; i < 400; ++i) {
        journals << space.Path(QStringLiteral("pc%1.sqlite").arg(i));
        ASSERT_TRUE(QFile::copy(first, journals.back()));
    }
    // The limit of open files of a small machine, for the report alone;
    // the hard one unless given.
    const auto limited = [&](const QStringList& arguments, int hard = 100) {
        return reporttest::Run(QStringLiteral("prlimit"),
                               QStringList{QStringLiteral("--nofile=100:%1").arg(hard), QStringLiteral(SCHOOL_QUIZ_REPORT)} +
                                   arguments,
                               space.Environment());
    };
    // 400 journals give 800 arguments, each path with an option of its own.
    QStringList all;
    for (const QString& journal : journals) all << QStringLiteral("--journal") << journal;
    // The page asks each journal for its counts in turn: it holds one open
    // at a time.
    const Result page = limited(all);
    // 400 journals under a limit of 100 files can succeed only if each is closed again before many
    // more are opened.
    EXPECT_EQ(page.exitCode, 0) << page.err.toStdString();
    EXPECT_TRUE(page.out.contains("<html")) << page.err.toStdString();
    // The spreadsheet file merges the journals' lines in time order as it
    // writes them, every journal open at once.
    {
        const Result result = limited(all + QStringList{QStringLiteral("--csv")});
        EXPECT_EQ(result.exitCode, 1);
        // The shortage must be noticed before the first line is written, or the teacher would be
        // left with part of a file.
        EXPECT_TRUE(result.out.isEmpty());
        const QStringList lines = result.ErrLines();
        ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(u"school-quiz-report: не хватило открытых файлов (предел — 100, ulimit -n)"_qs))
            << lines[0].toStdString();
        // The journals are sound, so blaming the one that happened to be opened last would send
        // the teacher looking in the wrong place.
        EXPECT_FALSE(lines[0].contains(u"не читается"_qs)) << lines[0].toStdString();
    }
    // Each of them reads under that limit.
    const Result one = limited({QStringLiteral("--journal"), journals.back(), QStringLiteral("--csv")});
    // The last copy is read by itself under the same limit, which shows that the failure above
    // came from the number of journals and not from one of them.
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    // Where the system allows more than the usual first share, the report
    // takes what it needs.
    rlimit own{};
    // prlimit has to set a hard limit of 2048. An unprivileged process may lower its hard limit
    // but not raise it, so where the test's own is smaller the last part is left out.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 2048 && ::geteuid() != 0) return;  // a hard limit it may not raise
    // The soft limit is still 100 here, so the report succeeds only by raising it towards the hard
    // one itself.
    const Result every = limited(all + QStringList{QStringLiteral("--csv")}, 2048);
    EXPECT_EQ(every.exitCode, 0) << every.err.toStdString();
    // The same run 400 times counts once: 20 lines, not 8000.
    EXPECT_EQ(Lines(every), 20);
}

// A port on 127.0.0.1 nobody listens on: taken, then let go; 0 when none
// could be taken.
int UnusedPort() {
    // The port stays 0 in the zeroed address, which asks the system to choose a free one.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // getsockname writes the chosen port back into the address. It is called only if the bind
    // succeeded; when socket itself failed, bind fails on the bad descriptor and the function
    // returns 0.
    const bool taken = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(probe);
    // The port is kept in network byte order and has to be turned round before it is used as a
    // number.
    return taken ? ntohs(address.sin_port) : 0;
}

// A server that cannot be reached, named with a password.
QString UnreachableServer(int port) {
    // The password is a distinctive word, so that the tests can search everything the report says
    // for it. The connection timeout of 3 seconds keeps a silent server from holding up the test.
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=school user=teacher password=Sekret-42 connect_timeout=3").arg(port);
}

TEST(ReportJournals, AnUnreachableServerEndsWithCodeOneAndOneLineWithoutThePassword) {
    const int port = UnusedPort();
    // Port 0 would mean that none was found, and the report would then fail for a different reason
    // than the one tested.
    ASSERT_NE(port, 0);
    Workspace space;
    const QString connection = UnreachableServer(port);
    const Result result = space.Report({QStringLiteral("--connection"), connection});
    EXPECT_EQ(result.exitCode, 1);
    const QStringList lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
    // The server is named by host, port and database. The user, the password and the timeout from
    // the connection string are left out.
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("school-quiz-report: журнал на сервере host=127.0.0.1 port=%1 dbname=school не читается: ").arg(port)))
        << lines[0].toStdString();
    // The whole error output is searched, not only the first line, since the message of the
    // database library is part of it and could repeat the connection string.
    EXPECT_FALSE(result.err.contains("Sekret-42"));
    EXPECT_FALSE(result.err.contains("password"));
}

// The names left in the journal: surname, first name, class of every run.
std::multiset<QString> Pupils(const QString& path) {
    // One entry for each run, such as "Петров Иван 3А 20": surname, first name, class and the
    // number of answers. A multiset, because several runs of a pupil look alike.
    std::multiset<QString> pupils;
    {
        // The inner block ends the life of the database handle and the queries before
        // removeDatabase, which needs the connection to be unused.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        // EXPECT and not ASSERT in this helper: a googletest assertion that returns early can be
        // used only in functions returning void.
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        // The left join keeps a run that has lost all its answers, with a count of 0. An inner
        // join would drop it, and a half-finished erasing would look complete.
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT r.surname, r.first_name, r.class_name, count(a.run_id) "
                                              "FROM runs r LEFT JOIN answers a ON a.run_id = r.run_id GROUP BY r.run_id")));
        while (query.next())
            pupils.insert(query.value(0).toString() + u' ' + query.value(1).toString() + u' ' + query.value(2).toString() +
                          u' ' + query.value(3).toString());
        // The opposite fault: answers left behind when their run is gone. They do not show in the
        // first query, which starts from the runs.
        QSqlQuery orphans(db);
        EXPECT_TRUE(orphans.exec(QStringLiteral("SELECT count(*) FROM answers WHERE run_id NOT IN (SELECT run_id FROM runs)")));
        EXPECT_TRUE(orphans.next());
        EXPECT_EQ(orphans.value(0).toInt(), 0);
        QSqlQuery marks(db);
        // The table of deliveries is not in every journal. When it is absent the query fails and
        // the check is passed over; when present, it must hold no mark for an erased run.
        if (marks.exec(QStringLiteral("SELECT count(*) FROM delivered WHERE run_id NOT IN (SELECT run_id FROM runs)"))) {
            EXPECT_TRUE(marks.next());
            EXPECT_EQ(marks.value(0).toInt(), 0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return pupils;
}

struct ForgetCase {
    friend void PrintTo(const ForgetCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // An empty string differs from null: the question is asked, and standard input ends without an
    // answer.
    const char* answer;  // typed at the question; null: --yes
    bool erased;
};

class Forget : public testing::TestWithParam<ForgetCase> {};

// The journal holds seven runs. Rows 0, 2, 5 and 6 belong to the pupil in this class; the others
// differ by name, by class, or by a surname that merely begins in the same way.
TEST_P(Forget, RemovesThatPupilsRunsAndNothingElse) {
    Workspace space;
    const std::vector<RunRow> rows = {
        PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 1, 9), 1),
        PupilRun(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(10, 1, 10), 2),
        PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 2, 9), 3),
        PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3Б"_qs, At(10, 2, 10), 4),
        PupilRun(u"Анна"_qs, u"Иванова-Зейтц"_qs, u"3А"_qs, At(10, 3, 9), 5),
        PupilRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(10, 4, 9), 6),
        // The same pupil with stray blanks, which the page does not show either.
        PupilRun(u"Анна "_qs, u" Иванова"_qs, u"3А  "_qs, At(10, 5, 9), 7),
    };
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    {
        // As on a pupil's computer: every run marked as delivered to the server.
        QString problem;
        // Opened under a name of its own through the journal code, and the tables for a local
        // journal are added to those already there. This brings in the table of deliveries, which
        // the erasing has to clean as well.
        ASSERT_TRUE(journal::OpenSqlite(QStringLiteral("pupil"), journal, &problem)) << problem.toStdString();
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("pupil"));
        ASSERT_TRUE(journal::CreateTables(db, journal::Place::Local, &problem)) << problem.toStdString();
        QSqlQuery mark(db);
        ASSERT_TRUE(mark.exec(QStringLiteral("INSERT INTO delivered SELECT run_id, finished_utc FROM runs")));
    }
    // Outside the block, so that the handle and the query are gone first. The connection must be
    // closed before the report changes the same file from another process.
    journal::CloseDatabase(QStringLiteral("pupil"));
    // Three of the seven runs remain, each with all of its 20 answers. A shorter count would mean
    // that the erasing reached into another pupil's run.
    const std::multiset<QString> kept = {u"Петров Иван 3А 20"_qs, u"Иванова Анна 3Б 20"_qs, u"Иванова-Зейтц Анна 3А 20"_qs};
    // Read from the journal instead of written out, because one of the runs keeps its stray blanks
    // in the stored text.
    const std::multiset<QString> before = Pupils(journal);

    QStringList arguments{QStringLiteral("--journal"), journal,
                          QStringLiteral("--forget"),  QStringLiteral("Анна Иванова"),
                          QStringLiteral("--class"),   QStringLiteral("3А")};
    if (!GetParam().answer) arguments << QStringLiteral("--yes");
    // The answer is fed through standard input. With --yes the input is empty, so a question asked
    // by mistake would get no consent.
    const Result result = space.Report(arguments, GetParam().answer ? QByteArray(GetParam().answer) : QByteArray());
    // Code 0 also when the teacher says no: declining is a proper end of the command, unlike a
    // pupil who is not found.
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString said = QString::fromUtf8(result.out);
    // The comparison works both ways: the question must appear when an answer is typed and must
    // not appear with --yes. It names the journal and the number of runs before anything is
    // deleted, and that number already includes the run with stray blanks.
    EXPECT_EQ(said.contains(u"Будут удалены все попытки ученика «Анна Иванова», класс 3А:\n  "_qs + journal +
                            u" — 4 попытки\nУдалить?"_qs),
              GetParam().answer != nullptr)
        << said.toStdString();
    if (GetParam().erased) {
        EXPECT_TRUE(said.contains(u"Удалены попытки ученика «Анна Иванова», класс 3А:\n  "_qs + journal + u" — 4 попытки\n"_qs))
            << said.toStdString();
        EXPECT_EQ(Pupils(journal), kept);
        // Nothing of the erased runs is left readable in the file.
        QFile file(journal);
        // SQLite may leave deleted rows in the free space of its pages, where queries no longer
        // see them. So the raw bytes of the file are searched for the identifiers.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        for (const int i : {0, 2, 5, 6}) EXPECT_FALSE(bytes.contains(rows[i].runId.toUtf8())) << i;
        // The write-ahead log could hold old pages as well. It has to be gone or empty.
        EXPECT_FALSE(QFile::exists(journal + QStringLiteral("-wal")) && QFileInfo(journal + QStringLiteral("-wal")).size() > 0);
    } else {
        EXPECT_TRUE(said.contains(u"Ничего не удалено."_qs)) << said.toStdString();
        // Everything is as it was, down to the blanks and the number of answers.
        EXPECT_EQ(Pupils(journal), before);
    }
}

// Capitals are accepted as consent. Anything short of a yes, the end of the input included, leaves
// the journal alone.
INSTANTIATE_TEST_SUITE_P(Answers, Forget,
                         testing::Values(ForgetCase{"Yes", "да\n", true}, ForgetCase{"YesInCapitals", "ДА\n", true},
                                         ForgetCase{"No", "нет\n", false}, ForgetCase{"NothingTyped", "", false},
                                         ForgetCase{"WithoutTheQuestion", nullptr, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// Nothing done is not what the teacher asked for: code 1.
TEST(Forget, APupilNotInTheJournalDeletesNothing) {
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {PupilRun(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(10, 1, 9))});
    // Neither --yes nor an answer is given: with nothing to delete the command must end by itself
    // and not wait at a question.
    const Result result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--forget"),
                                        QStringLiteral("Анна Иванова"), QStringLiteral("--class"), QStringLiteral("3А")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.ErrLines(), QStringList{u"school-quiz-report: в журналах нет попыток ученика «Анна Иванова» в классе 3А "
                                             "и нет похожих имён: ничего не удалено"_qs});
    // The only other pupil in the class is untouched, with all 20 answers.
    EXPECT_EQ(Pupils(journal), std::multiset<QString>{u"Петров Иван 3А 20"_qs});
}

// What the desktop's opener (xdg-open) does with the page.
enum class Opener { Opens, Fails, Missing };

// A desktop on an X server of its own, whose opener is replaced by one
// that notes what it was given, and then opens it, fails (exit code 3), or
// is not there at all.
class Desktop {
public:
    // The X server is the first member, so it is started before this body runs and its display can
    // be put into the environment. A failed start is not reported here; Up tells the caller.
    explicit Desktop(const Workspace& space, Opener opener = Opener::Opens)
        : opened_(space.Path(QStringLiteral("opened.txt"))) {
        const QString bin = space.Path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        if (opener != Opener::Missing) {
            QFile script(bin + QStringLiteral("/xdg-open"));
            if (script.open(QIODevice::WriteOnly))
                script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_.toUtf8() + "'\n" +
                             (opener == Opener::Fails ? "echo 'xdg-open: no method available' >&2\nexit 3\n" : ""));
            script.close();
            // Made executable only after it is closed, since Linux refuses to run a program file
            // that is still open for writing.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The folder with the script goes to the front of PATH, so it is found before a real
        // xdg-open of the machine. When the opener is to be missing, PATH is that empty folder
        // alone.
        environment_ = space.Environment();
        // Without an opener of its own, none at all.
        environment_.insert(QStringLiteral("PATH"),
                            opener == Opener::Missing ? bin : bin + u':' + environment_.value(QStringLiteral("PATH")));
        // BROWSER could name another program to open pages with, past the script and its record.
        environment_.remove(QStringLiteral("BROWSER"));
        environment_.insert(QStringLiteral("DISPLAY"), x_.Display());
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // These tell programs which desktop is running. They are removed so that the session in
        // which the tests are started cannot change how the page is opened.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            environment_.remove(QString::fromLatin1(name));
        runtime_ = space.Path(QStringLiteral("runtime"));
        QDir().mkpath(runtime_);
        // A runtime directory is expected to be open to its owner alone. The tests look for the
        // pages of --open below this folder.
        QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
    }

    // False when the X server gave no display. Tests assert it first, so that this is not mistaken
    // for a fault of the report.
    bool Up() const { return !x_.Display().isEmpty(); }
    const QProcessEnvironment& Environment() const { return environment_; }
    QString Runtime() const { return runtime_; }

    // What the opener was given, one address a line: the report has waited
    // for the opener's answer before it ended.
    QStringList Opened() const {
        // No file means the opener was never called, and the list is empty. That makes "not
        // called" easy to compare.
        QFile list(opened_);
        return list.open(QIODevice::ReadOnly) ? QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

private:
    // Has to stay the first member: members are made in the order of declaration and destroyed in
    // reverse, so the server lives as long as everything that refers to its display.
    reporttest::Xvfb x_;
    QString opened_;
    QString runtime_;
    QProcessEnvironment environment_;
};

// A file that cannot be read gives an empty string, which fails any check for a text it should
// contain.
QString Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ReportOpen, WritesAPageOfItsOwnAndHandsItToTheBrowser) {
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {PupilRun(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(10, 1, 9))});
    const Desktop desktop(space);
    ASSERT_TRUE(desktop.Up());

    QStringList pages;
    // Run twice with the same journal, so that a fixed file name, overwritten by the second
    // report, would be noticed.
    for (int i = 0; i < 2; ++i) {
        const Result result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--open")},
                                           desktop.Environment());
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        // With --open standard output carries only the path of the page, followed by a newline.
        pages << QString::fromUtf8(result.out).trimmed();
    }
    EXPECT_NE(pages[0], pages[1]);  // each a new file
    const QStringList urls = desktop.Opened();
    for (const QString& page : pages) {
        EXPECT_TRUE(page.startsWith(desktop.Runtime() + QStringLiteral("/school-quiz-report-"))) << page.toStdString();
        // The opener receives a file address and not a bare path, so the path is turned into a URL
        // before comparing.
        EXPECT_TRUE(urls.contains(QUrl::fromLocalFile(page).toString())) << urls.join(u' ').toStdString();
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(page).constData(), &status), 0);
        // The page holds pupils' names, so it is readable by its owner alone, as a file named with
        // -o is.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_TRUE(Contents(page).contains(u"Петров Иван"_qs));
    }
}

struct OpenerCase {
    friend void PrintTo(const OpenerCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Opener opener;
    const char* cause;  // in the line
};

class ReportOpenWithoutBrowser : public testing::TestWithParam<OpenerCase> {};

// The report must wait for the opener's result. If it merely started the program and ended, it
// could not know about the exit code 3.
TEST_P(ReportOpenWithoutBrowser, SaysSoInOneLineAndEndsWithCodeOne) {
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {PupilRun(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(10, 1, 9))});
    const Desktop desktop(space, GetParam().opener);
    ASSERT_TRUE(desktop.Up());
    const Result result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--open")}, desktop.Environment());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    // Only the report's own lines are counted. The opener script writes a complaint to the same
    // standard error, which is not part of the promise.
    const QStringList lines = result.ErrLines().filter(u"school-quiz-report: "_qs);
    ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
    // Built in full up to the path, so that what follows it in the line is the name of the page
    // and nothing else.
    const QString prefix = u"school-quiz-report: браузер не открылся ("_qs + QString::fromUtf8(GetParam().cause) +
                           u"); страница записана в "_qs;
    ASSERT_TRUE(lines[0].startsWith(prefix)) << lines[0].toStdString();
    // The page is there to be opened by hand.
    const QString page = lines[0].mid(prefix.size());
    EXPECT_TRUE(page.startsWith(desktop.Runtime() + QStringLiteral("/school-quiz-report-"))) << page.toStdString();
    EXPECT_EQ(Mode(page), 0600u);
    EXPECT_TRUE(Contents(page).contains(u"Петров Иван"_qs));
    // A missing opener leaves no record to compare. The failing one notes the address before it
    // gives up.
    if (GetParam().opener == Opener::Fails) {
        EXPECT_EQ(desktop.Opened(), QStringList{QUrl::fromLocalFile(page).toString()});
    }
}

// The 3 in the expected text is the exit code of the script that Desktop writes; the two must be
// changed together.
INSTANTIATE_TEST_SUITE_P(Openers, ReportOpenWithoutBrowser,
                         testing::Values(OpenerCase{"OpenerFails", Opener::Fails, "xdg-open завершился с кодом 3"},
                                         OpenerCase{"NoOpener", Opener::Missing, "нет программы xdg-open"}),
                         [](const auto& test) { return std::string(test.param.name); });

// From the menu there is no terminal: a journal that cannot be read is
// explained by a page in the browser, and the line and the exit code stay.
enum class Unread { MissingFile, MarkupInTheName, Server, StalledServer };

struct UnreadCase {
    friend void PrintTo(const UnreadCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Unread unread;
    const char* cause;  // in the line and on the page
    // Advice that suits the kind of journal, shown on the page only and never in the line.
    const char* hint;   // on the page
};

class ReportOpenUnreadable : public testing::TestWithParam<UnreadCase> {};

TEST_P(ReportOpenUnreadable, ShowsWhyInTheBrowser) {
    Workspace space;
    const Desktop desktop(space);
    ASSERT_TRUE(desktop.Up());
    QStringList arguments;
    QString named;  // how the line and the page name the journal
    // Declared outside the switch because the server must go on answering connections during both
    // runs below. The other cases leave it empty.
    std::unique_ptr<pgtest::StalledServer> stalled;
    switch (GetParam().unread) {
    case Unread::MissingFile:
        named = space.Path(QStringLiteral("journal.sqlite"));
        arguments = {QStringLiteral("--journal"), named};
        break;
    case Unread::MarkupInTheName:
        // The name holds a tag, an ampersand and quotation marks. Put into the page without
        // escaping, it would become an element and the text shown would differ from the name.
        named = space.Path(QStringLiteral("<i>класс</i> & \"3А\".sqlite"));
        arguments = {QStringLiteral("--journal"), named};
        break;
    case Unread::Server: {
        const int port = UnusedPort();
        ASSERT_NE(port, 0);
        // The expected name leaves out the user and the password, although the connection string
        // passed to the report has both.
        named = QStringLiteral("host=127.0.0.1 port=%1 dbname=school").arg(port);
        arguments = {QStringLiteral("--connection"), UnreachableServer(port)};
        break;
    }
    case Unread::StalledServer:
        stalled = std::make_unique<pgtest::StalledServer>(pgtest::StalledServer::Mode::AfterStartUp);
        ASSERT_NE(stalled->Port(), 0);
        named = QStringLiteral("host=127.0.0.1 port=%1 dbname=school").arg(stalled->Port());
        // Encryption is switched off so that the client begins with its start-up message and not
        // with a request for TLS, which this server is not set up to answer here.
        arguments = {QStringLiteral("--connection"), UnreachableServer(stalled->Port()) + QStringLiteral(" sslmode=disable")};
        break;
    }
    // The same arguments without --open give the line to compare with, so the test does not depend
    // on the exact words of a server error.
    const Result plain = space.Report(arguments, desktop.Environment());
    const Result result = space.Report(arguments + QStringList{QStringLiteral("--open")}, desktop.Environment());
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(result.exitCode, 1);
    // The same one line as without --open.
    const QStringList lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
    EXPECT_EQ(lines, plain.ErrLines());
    EXPECT_TRUE(lines[0].contains(named + u" не читается: "_qs + QString::fromUtf8(GetParam().cause)))
        << lines[0].toStdString();

    const QString page = QString::fromUtf8(result.out).trimmed();
    EXPECT_TRUE(page.startsWith(desktop.Runtime() + QStringLiteral("/school-quiz-report-"))) << page.toStdString();
    // Opened exactly once: the run without --open shares this environment and must not have called
    // the opener.
    EXPECT_EQ(desktop.Opened(), QStringList{QUrl::fromLocalFile(page).toString()});
    EXPECT_FALSE(Contents(page).contains(u"Sekret-42"_qs));
    EXPECT_FALSE(Contents(page).contains(u"password"_qs));

    // From here on the page is judged as the browser builds it, not as text. Escaped characters
    // are back to what they stand for.
    const QJsonObject dom = reporttest::DumpDom(page);
    std::set<QString> tags;
    reporttest::EachElement(dom, [&](const reporttest::Element& e) { tags.insert(e.value(u"tag"_qs).toString()); });
    EXPECT_EQ(tags.count(u"script"_qs), 0u);
    // The i element could come only from the tag in the journal's name, so none may exist in any
    // of the cases.
    EXPECT_EQ(tags.count(u"i"_qs), 0u) << "the journal's name made markup";
    const auto headings = reporttest::ByClass(dom, u"h1"_qs, QString());
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(reporttest::Text(headings[0]), u"Журнал результатов не удалось прочитать"_qs);
    const auto journal = reporttest::ByClass(dom, u"p"_qs, u"journal"_qs);
    ASSERT_EQ(journal.size(), 1u);
    // After the page has been parsed the name must read exactly as it was given, including its
    // brackets and quotation marks.
    EXPECT_TRUE(reporttest::Text(journal[0]).endsWith(u": "_qs + named)) << reporttest::Text(journal[0]).toStdString();
    const auto cause = reporttest::ByClass(dom, u"p"_qs, u"cause"_qs);
    ASSERT_EQ(cause.size(), 1u);
    // The cause word for word as the line gives it: in Russian, or what a
    // server said in its own language, in brackets after Russian words.
    const QString because = reporttest::Text(cause[0]);
    const QString prefix = u"Причина: "_qs;
    ASSERT_TRUE(because.startsWith(prefix)) << because.toStdString();
    // 14 is the length of the phrase searched for, with its blanks and the colon, so the rest
    // begins with the cause itself. It has to change with that phrase.
    const QString given = lines[0].mid(lines[0].indexOf(u" не читается: "_qs) + 14);
    // Either the page repeats the cause as it stands, or it ends with a blank and the cause in
    // brackets after an explanation.
    EXPECT_TRUE(because.mid(prefix.size()) == given || because.endsWith(u" ("_qs + given + u')')) << because.toStdString();
    EXPECT_TRUE(because.contains(QRegularExpression(u"^Причина: [а-яё]"_qs))) << because.toStdString();
    const auto hint = reporttest::ByClass(dom, u"p"_qs, u"hint"_qs);
    ASSERT_EQ(hint.size(), 1u);
    EXPECT_TRUE(reporttest::Text(hint[0]).contains(QString::fromUtf8(GetParam().hint)))
        << reporttest::Text(hint[0]).toStdString();
}

// A missing file is something the teacher can mend by running the quiz once; a server is a matter
// for the school's administrator. The stalled case differs from the unreachable one in that the
// connection is accepted and the answer never comes.
INSTANTIATE_TEST_SUITE_P(
    Journals, ReportOpenUnreadable,
    testing::Values(UnreadCase{"MissingJournal", Unread::MissingFile, "файла нет", "Пройдите тест один раз на этом компьютере"},
                    UnreadCase{"MarkupInTheJournalsName", Unread::MarkupInTheName, "файла нет", "Пройдите тест"},
                    UnreadCase{"UnreachableServer", Unread::Server, "", "Спросите администратора школы"},
                    UnreadCase{"AServerThatAnswersTheStartUpAndThenNothing", Unread::StalledServer,
                               "сервер принял подключение и не ответил", "Спросите администратора школы"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ReportOpen, WithoutADesktopSaysSoInOneLine) {
    Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {PupilRun(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(10, 1, 9))});
    QProcessEnvironment environment = space.Environment();
    // The environment of the workspace may bring a display or a platform choice along, and any of
    // the three would let the report try to open a window.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QString::fromLatin1(name));
    const Result result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--open")}, environment);
    EXPECT_EQ(result.exitCode, 1);
    // All of standard error is counted here, without a filter, so messages of the graphics library
    // would fail the test too.
    EXPECT_EQ(result.ErrLines().size(), 1) << result.err.toStdString();
    // The page is still made without --open.
    environment.insert(QStringLiteral("DISPLAY"), QString());
    // The display is now set but empty, and the page must still be written: only --open may need a
    // desktop.
    EXPECT_EQ(space.Report({QStringLiteral("--journal"), journal}, environment).exitCode, 0);
}

// The menu entry on a school's server: more classes than one page holds
// open as an overview with each class's page beside it; the settings'
// [report] classes= open the teacher's own.
TEST(ReportOpen, ManyClassesOpenAsAnOverviewAndTheSettingsChooseTheTeachersClasses) {
    Workspace space;
    std::vector<RunRow> runs;
    // Six classes, one run each. Their order here is not the order of plain text, in which "10В"
    // would come before "2А".
    for (const char16_t* klass : {u"2А", u"2Б", u"3А", u"3Б", u"4А", u"10В"})
        runs.push_back(PupilRun(u"Иван"_qs, u"Петров"_qs, QString::fromUtf16(klass), At(10, 1, 9)));
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), runs);
    const Desktop desktop(space);
    ASSERT_TRUE(desktop.Up());
    const Result all = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--open")}, desktop.Environment());
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    const QString overview = QString::fromUtf8(all.out).trimmed();
    EXPECT_TRUE(overview.startsWith(desktop.Runtime() + QStringLiteral("/school-quiz-report-"))) << overview.toStdString();
    // With several files the path printed is that of the overview inside a new folder, and the
    // opener is given this one address only.
    EXPECT_TRUE(overview.endsWith(u"/index.html"_qs));
    EXPECT_EQ(desktop.Opened(), QStringList{QUrl::fromLocalFile(overview).toString()});
    // The protection lies on the folder as well: nobody but the owner may enter it or list the
    // classes.
    EXPECT_EQ(Mode(QFileInfo(overview).path()), 0700u);
    EXPECT_EQ(QDir(QFileInfo(overview).path()).entryList(QDir::Files).size(), 7) << "the overview and six classes' pages";
    EXPECT_TRUE(Contents(overview).contains(u"10В"_qs));

    // The settings are written only now, so the first report ran without them and showed every
    // class.
    QDir().mkpath(space.Path(QStringLiteral("config/school-quiz")));
    QFile settings(space.Path(QStringLiteral("config/school-quiz/school-quiz.conf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // Written as a teacher might type it, with a small letter and a blank inside the name. They
    // still have to match the classes 3Б and 10В of the journal.
    settings.write("[report]\nclasses=3б, 10 В\n");
    settings.close();
    const Result mine = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--open")}, desktop.Environment());
    ASSERT_EQ(mine.exitCode, 0) << mine.err.toStdString();
    const QString page = QString::fromUtf8(mine.out).trimmed();
    // Two of the six classes are left and fit on one page, so the result is a single file again
    // and not a folder with an overview.
    EXPECT_TRUE(page.endsWith(u".html"_qs) && !page.endsWith(u"/index.html"_qs)) << "two classes: one page";
    const QString text = Contents(page);
    EXPECT_TRUE(text.contains(u"<h2>Класс 3Б</h2>"_qs) && text.contains(u"<h2>Класс 10В</h2>"_qs))
        << text.left(2000).toStdString();
    // The choice leaves the other classes out of the page altogether.
    EXPECT_FALSE(text.contains(u"<h2>Класс 2А</h2>"_qs));
    // 3 comes before 10, as in the settings. Sorting the names as plain text would put 10В first.
    EXPECT_LT(text.indexOf(u"<h2>Класс 3Б</h2>"_qs), text.indexOf(u"<h2>Класс 10В</h2>"_qs));
}

}  // namespace
