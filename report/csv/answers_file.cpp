// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/csv/answers_file.h"

#include <initializer_list>
#include <optional>

#include "practice/facts.h"
#include "practice/standing.h"
#include "report/counting/summary.h"
#include "report/escaping.h"

#include <QSaveFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

using namespace Qt::StringLiterals;

namespace report {

namespace {

constexpr qsizetype kFlushAt = 1 << 20;

// The byte-order mark: the spreadsheet programs take the file for UTF-8.
QByteArray Begin() {
    QByteArray buffer("\xEF\xBB\xBF");
    buffer.reserve(kFlushAt + 4096);
    return buffer;
}

void EndLine(QByteArray& line) {
    line.chop(1);  // the separator after the last field
    line += "\r\n";
}

void Field(QByteArray& line, QStringView text) {
    AppendCsvField(line, text);
    line += char(kCsvSeparator.unicode());
}

// A number needs neither quotes nor a formula's guard.
void Field(QByteArray& line, int number) {
    line += QByteArray::number(number);
    line += char(kCsvSeparator.unicode());
}

// A file being replaced is written out to disk as it grows: its commit
// then waits only for the last of it rather than for all of it at once.
void StartWriting(QIODevice& out, qint64 written, qint64 size) {
#ifdef Q_OS_LINUX
    if (auto* file = qobject_cast<QSaveFile*>(&out); file && file->flush())
        (void)::sync_file_range(file->handle(), written, size, SYNC_FILE_RANGE_WRITE);
#else
    (void)out, (void)written, (void)size;
#endif
}

void Titles(QByteArray& line, std::initializer_list<const char*> titles) {
    for (const char* title : titles) Field(line, QString::fromUtf8(title));
}

// Hands the lines gathered to the device once they make a megabyte or so;
// `written` counts what it has been handed.
bool FlushFull(QByteArray& buffer, QIODevice& out, qint64& written) {
    if (buffer.size() < kFlushAt) return true;
    if (out.write(buffer) != buffer.size()) return false;
    StartWriting(out, written, buffer.size());
    written += buffer.size();
    buffer.clear();
    return true;
}

// One spelling as typed, as one text.
QString SpellingText(const QString& className, const QString& surname, const QString& firstName) {
    return className + u'\x1f' + surname + u'\x1f' + firstName;
}

// A run's identifier, date and time and names as the answers file writes
// them.  ISO 8601 with its T: the one form of a date and time that Calc
// takes for one whether or not it detects special numbers.
void RunHead(QByteArray& part, const Run& run) {
    Field(part, run.runId);
    Field(part, run.Local().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    Field(part, run.surname);
    Field(part, run.firstName);
    Field(part, run.className);
}

// What a line says of its run beyond its values: that the journals hold
// copies of it that differ.
QString RunNote(const RunSurvey* survey, const Run& run) {
    if (!survey || !survey->AnyDisagreeing()) return {};
    const QStringList journals = survey->Disagreeing(run.runId);
    return journals.isEmpty() ? QString() : u"журналы расходятся: "_s + journals.join(u", "_s);
}

// The fields of a run that begin each of its lines in the answers file.
void RunFields(QByteArray& part, const Run& run) {
    part.clear();
    RunHead(part, run);
    Field(part, run.grade);
}

// A damaged run's note: its grade and answers are not the program's, and
// no column holds them, lest they reach the register.
QString DamagedNote(const DamagedRun& run) { return u"повреждённая запись, журнал "_s + run.journal + u": не учтена"_s; }

}  // namespace

bool WriteCsv(AnswerLines& lines, const RunSurvey* survey, QIODevice& out) {
    QByteArray buffer = Begin();
    Titles(buffer, {"Попытка", "Дата и время", "Фамилия", "Имя", "Класс", "Оценка", "Вопрос", "Множитель 1", "Множитель 2",
                    "Произведение", "Ответ", "Верно", "Замечание"});
    EndLine(buffer);

    // A run's lines are held until its last answer says whether it is
    // damaged; the damaged ones are written apart at the end.
    QByteArray runPart, runLines;
    QString note;
    std::optional<DamagedRun> current;  // the run being read, while it may be damaged
    bool damaged = false;
    std::vector<DamagedRun> apart;
    const auto endRun = [&] {
        if (!damaged)
            buffer += runLines;
        else if (current)
            apart.push_back(std::move(*current));
        runLines.clear();
    };
    qint64 written = 0;
    while (lines.Next()) {
        if (lines.NewRun()) {
            endRun();
            if (!FlushFull(buffer, out, written)) return false;
            // The fields of the run are the same on each of its lines.
            const Run& run = lines.CurrentRun();
            RunFields(runPart, run);
            note = RunNote(survey, run);
            damaged = DamagedValues(run);
            current = DamagedRun{lines.CurrentJournal(), run};
        }
        const Answer& a = lines.CurrentAnswer();
        damaged = damaged || DamagedValues(a);
        runLines += runPart;
        Field(runLines, a.questionNo);
        Field(runLines, a.factor1);
        Field(runLines, a.factor2);
        Field(runLines, a.product);
        Field(runLines, lines.TypedText());
        // Right as the page counts it: the number read from what was typed.
        Field(runLines, a.wrong ? u"нет"_s : u"да"_s);
        Field(runLines, note);
        EndLine(runLines);
    }
    if (lines.Failure()) return false;
    endRun();
    for (const DamagedRun& run : apart) {
        RunHead(buffer, run.run);
        for (int empty = 0; empty < 7; ++empty) Field(buffer, QString());
        Field(buffer, DamagedNote(run));
        EndLine(buffer);
        if (!FlushFull(buffer, out, written)) return false;
    }
    return out.write(buffer) == buffer.size();
}

SheetNames::SheetNames(const RunSurvey& survey, const Filter& filter, const RosterIndex* list) : survey_(survey) {
    const std::vector<RunSurvey::Spelling>& spellings = survey.Spellings();
    shown_.resize(spellings.size());
    // Each spelling one run of its own, told apart by its time (its number
    // in minutes since 1970), the rest of its runs weighed only.
    Counter counter(filter, list);
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        const RunSurvey::Spelling& s = spellings[i];
        index_.insert(SpellingText(s.className, s.surname, s.firstName), i);
        shown_[i] = {AsNamed(s.className), AsNamed(s.surname), AsNamed(s.firstName), false};
        const int spelling = counter.Pupil(s.className, s.surname, s.firstName);
        if (spelling < 0) continue;
        counter.AddRun(spelling, RunMark(std::int64_t(i) * 60000, 0, kHighestGrade, kQuestions));
        if (s.runs > 1) counter.WeighSpelling(spelling, s.runs - 1);
    }
    const Summary summary = counter.Finish();
    const auto name = [&](const ClassSummary& klass, const PupilSummary& pupil, bool unlisted) {
        for (const RunMark& run : pupil.runs) {
            const auto i = std::size_t(run.UtcMs() / 60000);
            if (i < shown_.size()) shown_[i] = {klass.className, pupil.surname, pupil.firstName, unlisted};
        }
    };
    for (const ClassSummary& klass : summary.classes) {
        for (const PupilSummary& pupil : klass.pupils) name(klass, pupil, list && pupil.unmatched);
        for (const PupilSummary& pupil : klass.unmatched) name(klass, pupil, true);
    }
}

SheetNames::~SheetNames() = default;

const SheetNames::Shown* SheetNames::Of(const QString& className, const QString& surname, const QString& firstName) const {
    const auto found = index_.constFind(SpellingText(className, surname, firstName));
    return found == index_.cend() ? nullptr : &shown_[*found];
}

bool WriteRunsCsv(RunLines& runs, const SheetNames& names, QIODevice& out) {
    QByteArray buffer = Begin();
    qint64 written = 0;
    Titles(buffer, {"Фамилия", "Имя", "Класс", "Дата", "Время", "Верных из 20", "Оценка", "Попытка", "Введённая фамилия",
                    "Введённое имя", "Введённый класс", "Замечание"});
    EndLine(buffer);

    std::vector<DamagedRun> apart;  // written at the end
    while (runs.Next()) {
        const Run& run = runs.CurrentRun();
        if (runs.CurrentDamaged()) {
            apart.push_back({runs.CurrentJournal(), run});
            continue;
        }
        const SheetNames::Shown* found = names.Of(run.className, run.surname, run.firstName);
        const SheetNames::Shown typed{AsNamed(run.className), AsNamed(run.surname), AsNamed(run.firstName), false};
        const SheetNames::Shown& shown = found ? *found : typed;
        // The date as ISO 8601 writes it: Calc takes only that form for a
        // date when its import dialog is left as it comes (special numbers
        // not detected); the time it takes with special numbers detected.
        const QDateTime local = run.Local();
        Field(buffer, shown.surname);
        Field(buffer, shown.firstName);
        Field(buffer, shown.className);
        Field(buffer, local.toString(QStringLiteral("yyyy-MM-dd")));
        Field(buffer, local.toString(QStringLiteral("HH:mm:ss")));
        Field(buffer, run.rightCount);
        Field(buffer, run.grade);
        Field(buffer, run.runId);
        // Blanks at the ends and doubled ones are no other spelling to a
        // teacher's eye.
        Field(buffer, typed.surname != shown.surname ? run.surname : QString());
        Field(buffer, typed.firstName != shown.firstName ? run.firstName : QString());
        Field(buffer, typed.className != shown.className ? run.className : QString());
        const QString note = RunNote(&names.Survey(), run);
        Field(buffer, shown.unlisted ? (note.isEmpty() ? u"нет в списке"_s : u"нет в списке; "_s + note) : note);
        EndLine(buffer);
        if (!FlushFull(buffer, out, written)) return false;
    }
    if (runs.Failure()) return false;
    for (const DamagedRun& run : apart) {
        const QDateTime local = run.run.Local();
        Field(buffer, AsNamed(run.run.surname));
        Field(buffer, AsNamed(run.run.firstName));
        Field(buffer, AsNamed(run.run.className));
        Field(buffer, local.toString(QStringLiteral("yyyy-MM-dd")));
        Field(buffer, local.toString(QStringLiteral("HH:mm:ss")));
        Field(buffer, QString());
        Field(buffer, QString());
        Field(buffer, run.run.runId);
        for (int empty = 0; empty < 3; ++empty) Field(buffer, QString());
        Field(buffer, DamagedNote(run));
        EndLine(buffer);
        if (!FlushFull(buffer, out, written)) return false;
    }
    return out.write(buffer) == buffer.size();
}

namespace {

// One practising pupil's 81 lines: the fact's standing in the teacher's
// word, the practice's answers, right ones, median time and last practice.
void PracticeLines(QByteArray& buffer, const PupilSummary& pupil, const QString& className) {
    for (int f = 0; f < practice::kFacts; ++f) {
        const practice::Fact fact = practice::FactAt(f);
        const PracticeFact& counted = pupil.practice->facts[std::size_t(f)];
        Field(buffer, pupil.surname);
        Field(buffer, pupil.firstName);
        Field(buffer, className);
        Field(buffer, u"%1 \u00d7 %2"_s.arg(fact.a).arg(fact.b));
        Field(buffer, QString::fromUtf8(practice::Text(counted.standing)));
        Field(buffer, counted.answers);
        Field(buffer, counted.right);
        if (counted.medianMs)
            Field(buffer, QString::number(*counted.medianMs));
        else
            Field(buffer, QString());
        Field(buffer, counted.lastPractised.isValid() ? counted.lastPractised.toString(u"yyyy-MM-ddTHH:mm:ss"_s) : QString());
        EndLine(buffer);
    }
}

}  // namespace

bool WritePracticeCsv(const Summary& summary, QIODevice& out) {
    QByteArray buffer = Begin();
    Titles(buffer,
           {"Фамилия", "Имя", "Класс", "Пример", "Состояние", "Ответов", "Верных", "Медиана, мс", "Последняя тренировка"});
    EndLine(buffer);
    qint64 written = 0;
    for (const ClassSummary& klass : summary.classes)
        for (const auto* pupils : {&klass.pupils, &klass.unmatched, &klass.practisingOnly})
            for (const PupilSummary& pupil : *pupils) {
                if (!pupil.practice) continue;
                PracticeLines(buffer, pupil, klass.className);
                if (!FlushFull(buffer, out, written)) return false;
            }
    return out.write(buffer) == buffer.size();
}

}  // namespace report
