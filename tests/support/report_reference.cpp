// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/report_reference.h"

#include <QBuffer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>

#include "journal/reading.h"
#include "report/counting/summary.h"
#include "report/arguments.h"
#include "report/escaping.h"
#include "roster/matching.h"
#include "report/page/page.h"
#include "roster/roster.h"

namespace reporttest {

// Builds a report the plain way, to compare another one with. OldReport is the way in: it parses
// the arguments, reads the journals row by row, sets damaged runs apart, counts one answer at a
// time and renders the page and the CSV. The data travels in a Runs, whose runs, answers and
// shared typed text refer to each other by index and offset, so a step that reorders one part must
// renumber the others. Described, Undated and Same turn results into text that can be compared.
bool Selects(const report::Filter& filter, const report::Run& run) {
    if (!filter.SelectsNames(run.className, run.surname, run.firstName)) return false;
    if (filter.since.isValid() || filter.until.isValid()) {
        // The day is the run's local one, not the UTC day, and both bounds are inclusive. An
        // invalid date means no bound on that side.
        const QDate day = run.Local().date();
        if (filter.since.isValid() && day < filter.since) return false;
        if (filter.until.isValid() && day > filter.until) return false;
    }
    return true;
}

report::RunMark MarkOf(const report::Run& run) {
    // A run whose time could not be read gets the marker kNoTime, so it can't pass for a run at a
    // real moment.
    return {run.finishedUtc.isValid() ? run.finishedUtc.toMSecsSinceEpoch() : report::RunMark::kNoTime, run.utcOffsetMinutes,
            run.grade, run.rightCount};
}

QString HtmlEscaped(const QString& text) {
    std::string out;
    // A Cyrillic letter is one unit in a QString but two bytes in UTF-8, so twice the size holds
    // such text without growing, escapes aside.
    out.reserve(std::size_t(text.size()) * 2);
    report::AppendHtmlEscaped(out, text);
    return QString::fromStdString(out);
}

namespace {

using namespace report;
using namespace Qt::StringLiterals;

}  // namespace

namespace {

// Whether a run holds what the program never writes: a count of right
// answers beyond 0-20, a grade beyond 2-5, a factor beyond 1-9, a product
// other than the factors'.
bool Damaged(const Runs& runs, const RowRun& run) {
    // The answers are found through answersBegin and answersCount, so these must be set before
    // this is called. A run without answers is judged by its count and grade alone.
    if (run.rightCount < 0 || run.rightCount > 20 || run.grade < 2 || run.grade > 5) return true;
    for (std::uint32_t i = run.answersBegin; i < run.answersBegin + run.answersCount; ++i) {
        const RowAnswer& a = runs.answers[i];
        // Only the stored question is checked, not what the pupil typed: 6 and 7 with product 43
        // is damage, a typed 43 is merely a wrong answer.
        if (a.factor1 < 1 || a.factor1 > 9 || a.factor2 < 1 || a.factor2 > 9 || a.product != a.factor1 * a.factor2)
            return true;
    }
    return false;
}

// The damaged runs taken out of `runs` into `damaged`, by time.
void SetApartDamaged(const std::vector<Source>& sources, const std::vector<std::uint32_t>& owner, Runs& runs,
                     std::vector<DamagedRun>* damaged) {
    // Built anew instead of erasing in place, because taking out one run would shift the indexes
    // and text offsets of all that follow.
    Runs kept;
    std::vector<std::pair<std::uint32_t, DamagedRun>> apart;  // already by time
    for (std::size_t r = 0; r < runs.runs.size(); ++r) {
        RowRun run = runs.runs[r];
        if (Damaged(runs, run)) {
            // The answers of a damaged run are not carried over, so its range is emptied rather
            // than left pointing into the old list.
            run.answersBegin = run.answersCount = 0;
            apart.push_back({owner[r], {sources[owner[r]].Name(), run}});
            continue;
        }
        const std::uint32_t begin = run.answersBegin;
        // The old start was saved above, as the loop still reads from it. If run 0 with 20 answers
        // is set apart, run 1 moves its start from 20 to 0, and its answers now name run 0.
        run.answersBegin = std::uint32_t(kept.answers.size());
        for (std::uint32_t i = begin; i < begin + run.answersCount; ++i) {
            RowAnswer a = runs.answers[i];
            a.run = std::uint32_t(kept.runs.size());
            // Looked up through the untouched original answer, since the copy's offset is about to
            // point into the new text. The size stays the same.
            const QStringView typed = runs.TypedText(runs.answers[i]);
            a.textBegin = std::uint32_t(kept.typedTexts.size());
            kept.typedTexts += typed;
            kept.answers.push_back(a);
        }
        kept.runs.push_back(std::move(run));
    }
    // Happens with or without a `damaged` list: a caller that passes null still gets runs free of
    // the damaged ones.
    runs = std::move(kept);
    if (!damaged) return;
    damaged->clear();
    for (auto& [source, run] : apart) damaged->push_back(std::move(run));
}

}  // namespace

// Two passes over the sources: first the runs, which are then sorted, and after that the answers,
// which need the final positions. `out` must come in empty, because `owner` counts from zero while
// positions are taken from the size of out.runs. `problem` must not be null; `damaged` may be.
bool ReadRowByRow(const std::vector<Source>& sources, const Filter& filter, Runs& out, QString* problem,
                  std::vector<DamagedRun>* damaged) {
    // Maps a run id to its position in out.runs; `owner` holds, at the same position, the source
    // the run came from.
    QHash<QString, std::uint32_t> index;
    std::vector<std::uint32_t> owner;
    std::vector<QString> names;
    for (std::uint32_t s = 0; s < sources.size(); ++s) {
        // Each source has its own connection name, kept in `names` because the second pass queries
        // the same connections again.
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
        // The rows are read once from first to last, so the query need not keep those already
        // passed.
        runs.setForwardOnly(true);
        if (!runs.exec(QStringLiteral("SELECT run_id, finished_utc, utc_offset_minutes, first_name, surname, class_name, "
                                      "right_count, grade FROM runs"))) {
            *problem = runs.lastError().text();
            return false;
        }
        while (runs.next()) {
            RowRun run;
            run.runId = runs.value(0).toString();
            run.finishedUtc = QDateTime::fromString(runs.value(1).toString(), Qt::ISODateWithMs);
            run.utcOffsetMinutes = runs.value(2).toInt();
            run.firstName = runs.value(3).toString();
            run.surname = runs.value(4).toString();
            run.className = runs.value(5).toString();
            run.rightCount = runs.value(6).toInt();
            run.grade = runs.value(7).toInt();
            // A run found in several journals counts once, from the earliest source in the list. A
            // run the filter rejects never enters the index, which also drops its answers later.
            if (!Selects(filter, run) || index.contains(run.runId)) continue;
            // The size before the push is the position the run is about to take.
            index.insert(run.runId, std::uint32_t(out.runs.size()));
            owner.push_back(s);
            out.runs.push_back(std::move(run));
        }
    }
    // Sorts positions instead of the runs themselves, so that `owner` can be put into the same
    // order afterwards.
    std::vector<std::uint32_t> order(out.runs.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const RowRun& x = out.runs[a];
        const RowRun& y = out.runs[b];
        if (x.finishedUtc != y.finishedUtc) return x.finishedUtc < y.finishedUtc;
        // Runs finished at the same moment are ordered by id. Ids are unique here, so the result
        // does not depend on the order in which the rows were read.
        return x.runId < y.runId;
    });
    std::vector<RowRun> sorted;
    std::vector<std::uint32_t> sortedOwner;
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(out.runs[order[i]]));
        sortedOwner.push_back(owner[order[i]]);
        // The index still holds reading positions, so it is corrected here: a run read third but
        // finished first goes from 2 to 0. The id comes from the sorted copy, since the original
        // has been moved from.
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
            // Answers are taken only from the source that supplied the run. Otherwise a run kept
            // in two journals would get its answers twice.
            if (found == index.cend() || sortedOwner[*found] != s) continue;
            RowAnswer a;
            a.run = *found;
            a.questionNo = answers.value(1).toInt();
            a.factor1 = answers.value(2).toInt();
            a.factor2 = answers.value(3).toInt();
            a.product = answers.value(4).toInt();
            // Compared in 64 bits: cut to 32, a typed 4294967338 would become 42 and pass as right
            // for 6 * 7.
            a.wrong = answers.value(5).toLongLong() != a.product;
            const QString typed = answers.value(6).toString();
            // The typed texts lie end to end in one string. The offset has to be taken before the
            // text is appended.
            a.textBegin = std::uint32_t(out.typedTexts.size());
            a.textSize = std::uint32_t(typed.size());
            out.typedTexts += typed;
            out.answers.push_back(a);
        }
    }
    for (const QString& name : names) journal::CloseDatabase(name);
    // Brings each run's answers together in question order, which the ranges set below depend on.
    // The answers carry their own text offsets, so the shared string can stay as it is.
    std::sort(out.answers.begin(), out.answers.end(), [](const RowAnswer& a, const RowAnswer& b) {
        return a.run != b.run ? a.run < b.run : a.questionNo < b.questionNo;
    });
    for (std::uint32_t i = 0; i < out.answers.size(); ++i) {
        RowRun& run = out.runs[out.answers[i].run];
        // The first answer met for a run marks its start and the rest only add to the count: two
        // runs of 20 answers start at 0 and 20.
        if (run.answersCount == 0) run.answersBegin = i;
        ++run.answersCount;
    }
    // Comes last, because finding damage needs the ranges just set and the moved runs need their
    // owners in sorted order.
    SetApartDamaged(sources, sortedOwner, out, damaged);
    return true;
}

// Feeds the counter from single rows: first every run, then every answer. The runs must go first,
// since they give the pupil numbers the answers are booked under.
Summary Summarise(const Runs& runs, const RosterIndex* list, const Filter& filter) {
    Counter counter(filter, list);
    std::vector<int> spellingOf;
    spellingOf.reserve(runs.runs.size());
    for (const RowRun& run : runs.runs) {
        // Stored at the position of the run, so that an answer finds its pupil through a.run.
        spellingOf.push_back(counter.Pupil(run.className, run.surname, run.firstName));
        counter.AddRun(spellingOf.back(), MarkOf(run));
    }
    for (const RowAnswer& a : runs.answers) {
        // Each answer is booked as one asked and as one or no wrong.
        counter.AddAnswers(spellingOf[a.run], a.factor1, a.factor2, a.product, 1, a.wrong ? 1 : 0);
        // Every wrong answer: the counter keeps those of each pupil's latest run.
        const RowRun& run = runs.runs[a.run];
        // A negative number stands for no pupil to keep a mistake under, so those are held back
        // here.
        if (a.wrong && spellingOf[a.run] >= 0)
            counter.AddLatestMistake(spellingOf[a.run], MarkOf(run).UtcMs(), run.runId, 0,
                                     {a.questionNo, a.factor1, a.factor2, runs.TypedText(a).toString()});
    }
    return counter.Finish();
}

namespace {

// Puts a separator after every field, the last included; EndLine takes that one off again.
void Field(QByteArray& line, QStringView text) {
    AppendCsvField(line, text);
    line += char(kCsvSeparator.unicode());
}

void EndLine(QByteArray& line) {
    // Removes one byte, the last separator, so a line needs at least one Field before it.
    line.chop(1);
    line += "\r\n";
}

QByteArray OldCsv(const Runs& runs, const std::vector<DamagedRun>& damaged) {
    // The UTF-8 byte order mark, which tells programs opening the file how the Cyrillic text is
    // encoded.
    QByteArray out("\xEF\xBB\xBF");
    for (const char* title : {"Попытка", "Дата и время", "Фамилия", "Имя", "Класс", "Оценка", "Вопрос", "Множитель 1",
                              "Множитель 2", "Произведение", "Ответ", "Верно", "Замечание"})
        Field(out, QString::fromUtf8(title));
    EndLine(out);
    // Writes one line per answer, so a run without answers leaves no line. The 13 fields must keep
    // the order of the titles above.
    for (const RowRun& run : runs.runs) {
        for (std::uint32_t i = run.answersBegin; i < run.answersBegin + run.answersCount; ++i) {
            const RowAnswer& a = runs.answers[i];
            Field(out, run.runId);
            Field(out, run.Local().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
            Field(out, run.surname);
            Field(out, run.firstName);
            Field(out, run.className);
            Field(out, QString::number(run.grade));
            Field(out, QString::number(a.questionNo));
            Field(out, QString::number(a.factor1));
            Field(out, QString::number(a.factor2));
            Field(out, QString::number(a.product));
            Field(out, runs.TypedText(a));
            Field(out, a.wrong ? QStringLiteral("нет") : QStringLiteral("да"));
            Field(out, QString());
            EndLine(out);
        }
    }
    for (const DamagedRun& run : damaged) {
        Field(out, run.run.runId);
        Field(out, run.run.Local().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        Field(out, run.run.surname);
        Field(out, run.run.firstName);
        Field(out, run.run.className);
        // Five fields are written already; seven empty ones and the remark bring the line to the
        // same 13 as the others.
        for (int empty = 0; empty < 7; ++empty) Field(out, QString());
        Field(out, QStringLiteral("повреждённая запись, журнал %1: не учтена").arg(run.journal));
        EndLine(out);
    }
    return out;
}

}  // namespace

// On failure it returns early with `problem` set and the page and CSV still empty.
Reference OldReport(const QStringList& arguments, const QDateTime& made) {
    Reference reference;
    const Parsed parsed = ParseArguments(arguments);
    if (!parsed.options) {
        reference.problem = parsed.error;
        return reference;
    }
    // Stays null when no roster is named, and Summarise then counts without a list.
    std::unique_ptr<RosterIndex> list;
    if (!parsed.options->rosters.empty()) {
        std::vector<RosterPupil> pupils;
        for (const QString& file : parsed.options->rosters)
            if (!ReadRoster(file, pupils, reference.problem)) return reference;
        // Made only after the last file, as the pupils of all rosters go into one index.
        list = std::make_unique<RosterIndex>(std::move(pupils));
    }
    Runs runs;
    std::vector<DamagedRun> damaged;
    if (!ReadRowByRow(parsed.options->sources, parsed.options->filter, runs, &reference.problem, &damaged)) return reference;
    // The page and the CSV come from the same runs and damaged list, so they can't differ in what
    // they cover.
    reference.page = Page(Summarise(runs, list.get(), parsed.options->filter), parsed.options->filter, made,
                          {parsed.options->sources, parsed.options->fold, {{}, damaged}})
                         .toUtf8();
    reference.csv = OldCsv(runs, damaged);
    return reference;
}

namespace {

// A run at 1000 ms with offset 180, grade 4 and 17 right reads "1000+180/4/17". A negative offset
// brings its own sign, so only the others need the plus.
QString Marks(const std::vector<RunMark>& runs) {
    QStringList marks;
    for (const RunMark& run : runs)
        marks << QStringLiteral("%1%2%3/%4/%5")
                     .arg(run.UtcMs())
                     .arg(run.utcOffsetMinutes >= 0 ? u"+" : u"")
                     .arg(run.utcOffsetMinutes)
                     .arg(run.grade)
                     .arg(run.rightCount);
    return marks.join(u' ');
}

// Wrong comes before asked: "6x7=42:3/10" is three mistakes in ten.
QString Facts(const std::vector<Fact>& facts) {
    QStringList each;
    for (const Fact& fact : facts)
        each << QStringLiteral("%1x%2=%3:%4/%5")
                    .arg(fact.factor1)
                    .arg(fact.factor2)
                    .arg(fact.product)
                    .arg(fact.count.wrong)
                    .arg(fact.count.asked);
    return each.join(u' ');
}

template <std::size_t N>
QString Grades(const std::array<int, N>& grades) {
    QStringList each;
    for (const int runs : grades) each << QString::number(runs);
    return each.join(u',');
}

QString Pupil(const PupilSummary& pupil) {
    // The part about a likely match is empty for a matched pupil, so the line simply runs on.
    return QStringLiteral("  pupil [%1|%2] best %3 help %4%5 runs %6 wrong %7\n")
        .arg(pupil.surname, pupil.firstName)
        .arg(pupil.bestGrade)
        .arg(int(pupil.help))
        .arg(pupil.unmatched
                 ? QStringLiteral(" unmatched, likely [%1|%2|%3]").arg(pupil.likelySurname, pupil.likelyFirstName, pupil.likelyClass)
                 : QString())
        .arg(Marks(pupil.runs), Facts(pupil.wrongFacts));
}

}  // namespace

// Lists are written in the order the summary holds them, so a changed order shows up as a
// difference just as a changed count does.
QString Described(const Summary& summary) {
    QString text = QStringLiteral("runs %1, list %2, days %3..%4\n")
                       .arg(summary.runCount)
                       .arg(summary.withList)
                       .arg(summary.firstDay.toString(Qt::ISODate), summary.lastDay.toString(Qt::ISODate));
    for (const MergedSpellings& merged : summary.merged)
        text += QStringLiteral("merged %1 in [%2] as [%3]: [%4]\n")
                    .arg(merged.pupil ? u"pupil" : u"class", merged.className, merged.shown, merged.spellings.join(u"]["));
    for (const ClassSummary& klass : summary.classes) {
        text += QStringLiteral("class [%1] runs %2 right %3 grades %4 listed %5 by %6\n")
                    .arg(klass.className)
                    .arg(klass.runCount)
                    .arg(klass.right)
                    .arg(Grades(klass.grades))
                    .arg(klass.listed)
                    .arg(klass.trendByDay ? u"day" : u"week");
        // The table is flattened row by row into one line of wrong/asked pairs.
        QStringList table;
        for (const auto& row : klass.table)
            for (const PairCount& cell : row) table << QStringLiteral("%1/%2").arg(cell.wrong).arg(cell.asked);
        text += u"  table "_s + table.join(u' ') + u"\n  wrong "_s + Facts(klass.wrongFacts) + u'\n';
        for (const PupilSummary& pupil : klass.pupils) text += Pupil(pupil);
        for (const PupilSummary& pupil : klass.unmatched) text += Pupil(pupil);
        for (const ListedPupil& pupil : klass.withoutRuns)
            text += QStringLiteral("  without runs [%1|%2]\n").arg(pupil.surname, pupil.firstName);
        for (const TrendPoint& point : klass.trend)
            text += QStringLiteral("  trend %1 runs %2 right %3 grades %4\n")
                        .arg(point.from.toString(Qt::ISODate))
                        .arg(point.runs)
                        .arg(point.right)
                        .arg(Grades(point.grades));
    }
    return text;
}

// The page says when it was made, to the minute: that part left out.
QByteArray Undated(QByteArray page) {
    // Offsets are in bytes, and the word alone takes 18, two for each letter. The search for the
    // closing dot starts 30 bytes in, so dots before that are passed over. The dot itself stays,
    // and a page without the word comes back unchanged.
    const qsizetype at = page.indexOf("Составлен");
    return at < 0 ? page : page.remove(at, page.indexOf('.', at + 30) - at);
}

// Where two texts part, shown with what is around it.
testing::AssertionResult Same(const QByteArray& written, const QByteArray& expected) {
    if (written == expected) return testing::AssertionSuccess();
    // Counts the bytes both texts share from the start. If one text is the beginning of the other,
    // it stops at the end of the shorter.
    qsizetype at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
    // Shows up to 80 bytes before the difference, but never from before the start: a difference at
    // 100 shows from 20, one at 50 from 0.
    const qsizetype from = std::max<qsizetype>(0, at - 80);
    return testing::AssertionFailure() << "they part at byte " << at << " of " << written.size() << " and "
                                       << expected.size() << "\nwritten:  " << written.mid(from, 240).toStdString()
                                       << "\nexpected: " << expected.mid(from, 240).toStdString();
}

}  // namespace reporttest
