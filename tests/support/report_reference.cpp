// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/report_reference.h"

#include <QBuffer>
#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>
#include <numeric>

#include "journal/reading.h"
#include "report/aggregation.h"
#include "report/arguments.h"
#include "report/escaping.h"
#include "report/page.h"

namespace reporttest {

namespace {

using namespace report;

// Every run of every journal, the first journal's where one comes twice,
// ordered by time; the answers by run and question.
bool ReadAll(const std::vector<Source>& sources, const Filter& filter, Runs& out, QString* problem) {
    QHash<QString, std::uint32_t> index;
    std::vector<std::uint32_t> owner;
    std::vector<QString> names;
    for (std::uint32_t s = 0; s < sources.size(); ++s) {
        const QString name = QStringLiteral("reference-%1").arg(s);
        names.push_back(name);
        bool open = false;
        if (sources[s].kind == Source::Kind::SqliteFile) {
            journal::ReadFailure failure;
            open = journal::OpenSqliteForReading(name, sources[s].location, &failure);
            if (!open) *problem = failure.problem;
        } else {
            open = journal::OpenPostgres(name, sources[s].location, problem, 120000);
        }
        if (!open) return false;
        QSqlQuery runs(QSqlDatabase::database(name));
        runs.setForwardOnly(true);
        if (!runs.exec(QStringLiteral("SELECT run_id, finished_utc, utc_offset_minutes, first_name, surname, class_name, "
                                      "right_count, grade FROM runs"))) {
            *problem = runs.lastError().text();
            return false;
        }
        while (runs.next()) {
            Run run;
            run.runId = runs.value(0).toString();
            run.finishedUtc = QDateTime::fromString(runs.value(1).toString(), Qt::ISODateWithMs);
            run.utcOffsetMinutes = runs.value(2).toInt();
            run.firstName = runs.value(3).toString();
            run.surname = runs.value(4).toString();
            run.className = runs.value(5).toString();
            run.rightCount = runs.value(6).toInt();
            run.grade = runs.value(7).toInt();
            if (!filter.Selects(run) || index.contains(run.runId)) continue;
            index.insert(run.runId, std::uint32_t(out.runs.size()));
            owner.push_back(s);
            out.runs.push_back(std::move(run));
        }
    }
    std::vector<std::uint32_t> order(out.runs.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Run& x = out.runs[a];
        const Run& y = out.runs[b];
        if (x.finishedUtc != y.finishedUtc) return x.finishedUtc < y.finishedUtc;
        return x.runId < y.runId;
    });
    std::vector<Run> sorted;
    std::vector<std::uint32_t> sortedOwner;
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(out.runs[order[i]]));
        sortedOwner.push_back(owner[order[i]]);
        index[sorted.back().runId] = i;
    }
    out.runs = std::move(sorted);
    for (std::uint32_t s = 0; s < sources.size(); ++s) {
        QSqlQuery answers(QSqlDatabase::database(names[s]));
        answers.setForwardOnly(true);
        if (!answers.exec(QStringLiteral(
                "SELECT run_id, question_no, factor1, factor2, product, typed_value, typed_text FROM answers"))) {
            *problem = answers.lastError().text();
            return false;
        }
        while (answers.next()) {
            const auto found = index.constFind(answers.value(0).toString());
            if (found == index.cend() || sortedOwner[*found] != s) continue;
            Answer a;
            a.run = *found;
            a.questionNo = answers.value(1).toInt();
            a.factor1 = answers.value(2).toInt();
            a.factor2 = answers.value(3).toInt();
            a.product = answers.value(4).toInt();
            a.wrong = answers.value(5).toLongLong() != a.product;
            const QString typed = answers.value(6).toString();
            a.textBegin = std::uint32_t(out.typedTexts.size());
            a.textSize = std::uint32_t(typed.size());
            out.typedTexts += typed;
            out.answers.push_back(a);
        }
    }
    for (const QString& name : names) journal::CloseDatabase(name);
    std::sort(out.answers.begin(), out.answers.end(), [](const Answer& a, const Answer& b) {
        return a.run != b.run ? a.run < b.run : a.questionNo < b.questionNo;
    });
    for (std::uint32_t i = 0; i < out.answers.size(); ++i) {
        Run& run = out.runs[out.answers[i].run];
        if (run.answersCount == 0) run.answersBegin = i;
        ++run.answersCount;
    }
    return true;
}

bool InTable(int factor) { return factor >= 1 && factor <= kTableSize; }

struct OldFactTally {
    Fact table[kTableSize][kTableSize]{};
    std::map<std::pair<int, int>, Fact> others;

    void Count(const Answer& a) {
        Fact& fact = InTable(a.factor1) && InTable(a.factor2) ? table[a.factor1 - 1][a.factor2 - 1]
                                                              : others[{a.factor1, a.factor2}];
        if (fact.count.asked == 0) fact = {a.factor1, a.factor2, a.product, {}};
        ++fact.count.asked;
        if (a.wrong) ++fact.count.wrong;
    }
    std::vector<Fact> Wrong() const {
        std::vector<Fact> wrong;
        for (const auto& row : table)
            for (const Fact& fact : row)
                if (fact.count.wrong > 0) wrong.push_back(fact);
        for (const auto& [key, fact] : others)
            if (fact.count.wrong > 0) wrong.push_back(fact);
        std::stable_sort(wrong.begin(), wrong.end(), [](const Fact& a, const Fact& b) {
            if (a.count.wrong != b.count.wrong) return a.count.wrong > b.count.wrong;
            return std::int64_t(a.count.wrong) * b.count.asked > std::int64_t(b.count.wrong) * a.count.asked;
        });
        return wrong;
    }
};

Summary OldSummary(const Runs& runs) {
    Summary summary;
    summary.runCount = int(runs.runs.size());
    QHash<QString, std::uint32_t> classIndex;
    std::vector<QHash<QString, std::uint32_t>> pupilIndex;
    std::vector<OldFactTally> classFacts;
    std::vector<std::vector<OldFactTally>> pupilFacts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runPupil;
    for (const Run& run : runs.runs) {
        const QString className = AsNamed(run.className);
        auto cls = classIndex.constFind(className);
        if (cls == classIndex.cend()) {
            cls = classIndex.insert(className, std::uint32_t(summary.classes.size()));
            summary.classes.push_back({});
            summary.classes.back().className = className;
            pupilIndex.emplace_back();
            classFacts.emplace_back();
            pupilFacts.emplace_back();
        }
        const std::uint32_t c = *cls;
        ClassSummary& klass = summary.classes[c];
        const QString firstName = AsNamed(run.firstName), surname = AsNamed(run.surname);
        const QString key = surname + u'\n' + firstName;
        auto found = pupilIndex[c].constFind(key);
        if (found == pupilIndex[c].cend()) {
            found = pupilIndex[c].insert(key, std::uint32_t(klass.pupils.size()));
            PupilSummary pupil;
            pupil.firstName = firstName;
            pupil.surname = surname;
            pupil.bestGrade = run.grade;
            klass.pupils.push_back(std::move(pupil));
            pupilFacts[c].emplace_back();
        }
        PupilSummary& pupil = klass.pupils[*found];
        pupil.runs.push_back(RunMark::Of(run));
        pupil.bestGrade = std::max(pupil.bestGrade, run.grade);
        ++klass.runCount;
        if (run.grade >= kLowestGrade && run.grade <= kHighestGrade) ++klass.grades[run.grade - kLowestGrade];
        runPupil.emplace_back(c, *found);
    }
    for (const Answer& a : runs.answers) {
        const auto [c, p] = runPupil[a.run];
        classFacts[c].Count(a);
        pupilFacts[c][p].Count(a);
    }
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (std::size_t c = 0; c < summary.classes.size(); ++c) {
        ClassSummary& klass = summary.classes[c];
        klass.wrongFacts = classFacts[c].Wrong();
        for (int i = 0; i < kTableSize; ++i)
            for (int j = 0; j < kTableSize; ++j) klass.table[i][j] = classFacts[c].table[i][j].count;
        for (std::size_t p = 0; p < klass.pupils.size(); ++p) klass.pupils[p].wrongFacts = pupilFacts[c][p].Wrong();
        std::sort(klass.pupils.begin(), klass.pupils.end(), [&](const PupilSummary& a, const PupilSummary& b) {
            if (const int bySurname = collator.compare(a.surname, b.surname)) return bySurname < 0;
            if (const int byName = collator.compare(a.firstName, b.firstName)) return byName < 0;
            return std::pair(a.surname, a.firstName) < std::pair(b.surname, b.firstName);
        });
    }
    std::sort(summary.classes.begin(), summary.classes.end(), [&](const ClassSummary& a, const ClassSummary& b) {
        if (const int byName = collator.compare(a.className, b.className)) return byName < 0;
        return a.className < b.className;
    });
    return summary;
}

void Field(QByteArray& line, QStringView text) {
    AppendCsvField(line, text);
    line += char(kCsvSeparator.unicode());
}

void EndLine(QByteArray& line) {
    line.chop(1);
    line += "\r\n";
}

QByteArray OldCsv(const Runs& runs) {
    QByteArray out("\xEF\xBB\xBF");
    for (const char* title : {"Запуск", "Дата и время", "Фамилия", "Имя", "Класс", "Оценка", "Вопрос", "Множитель 1",
                              "Множитель 2", "Произведение", "Ответ"})
        Field(out, QString::fromUtf8(title));
    EndLine(out);
    for (const Run& run : runs.runs) {
        for (std::uint32_t i = run.answersBegin; i < run.answersBegin + run.answersCount; ++i) {
            const Answer& a = runs.answers[i];
            Field(out, run.runId);
            Field(out, run.Local().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            Field(out, run.surname);
            Field(out, run.firstName);
            Field(out, run.className);
            Field(out, QString::number(run.grade));
            Field(out, QString::number(a.questionNo));
            Field(out, QString::number(a.factor1));
            Field(out, QString::number(a.factor2));
            Field(out, QString::number(a.product));
            Field(out, runs.TypedText(a));
            EndLine(out);
        }
    }
    return out;
}

}  // namespace

Reference OldReport(const QStringList& arguments, const QDateTime& made) {
    Reference reference;
    const Parsed parsed = ParseArguments(arguments);
    if (!parsed.options) {
        reference.problem = parsed.error;
        return reference;
    }
    Runs runs;
    if (!ReadAll(parsed.options->sources, parsed.options->filter, runs, &reference.problem)) return reference;
    reference.page = Page(OldSummary(runs), parsed.options->filter, made, {parsed.options->sources, parsed.options->fold}).toUtf8();
    reference.csv = OldCsv(runs);
    return reference;
}

// The page says when it was made, to the minute: that part left out.
QByteArray Undated(QByteArray page) {
    const qsizetype at = page.indexOf("Составлен");
    return at < 0 ? page : page.remove(at, page.indexOf('.', at + 30) - at);
}

// Where two texts part, shown with what is around it.
testing::AssertionResult Same(const QByteArray& written, const QByteArray& expected) {
    if (written == expected) return testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 80);
    return testing::AssertionFailure() << "they part at byte " << at << " of " << written.size() << " and "
                                       << expected.size() << "\nwritten:  " << written.mid(from, 240).toStdString()
                                       << "\nexpected: " << expected.mid(from, 240).toStdString();
}

}  // namespace reporttest
