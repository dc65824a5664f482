// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/lines/answer_lines.h"

#include "report/engines/engine.h"
#include "report/lines/cursor.h"
#include "report/sources/run_ids.h"

#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// A run's answers and what was typed for each, as a server read them, put
// in question order.
void InQuestionOrder(std::vector<Answer>& answers, std::vector<QString>& texts) {
    // Answers and texts are paired by position only, so whatever moves one vector has to move the
    // other the same way.
    const auto byQuestion = [](const Answer& a, const Answer& b) { return a.questionNo < b.questionNo; };
    if (std::is_sorted(answers.begin(), answers.end(), byQuestion)) return;
    std::vector<std::size_t> order(answers.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Positions are sorted rather than the answers, so that one order can be applied to both
    // vectors: questions 3, 1, 2 give positions 1, 2, 0. A stable sort leaves answers with the
    // same question number in the order they were read.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return byQuestion(answers[a], answers[b]); });
    std::vector<Answer> sortedAnswers;
    std::vector<QString> sortedTexts;
    for (const std::size_t i : order) {
        sortedAnswers.push_back(answers[i]);
        // Each position occurs once in the order, so a text can be moved out without being needed
        // again.
        sortedTexts.push_back(std::move(texts[i]));
    }
    answers = std::move(sortedAnswers);
    texts = std::move(sortedTexts);
}

// The elements of an array of texts as PostgreSQL writes it: {a,"b c","d\"e"}.
void ArrayElements(QStringView array, std::vector<QString>& out) {
    out.clear();
    // For {} the end is 1 as well, so the loop does not run and the result is empty.
    qsizetype i = 1;                         // past '{'
    const qsizetype end = array.size() - 1;  // at '}'
    while (i < end) {
        QString element;
        if (array[i] == u'"') {
            for (++i; i < end && array[i] != u'"'; ++i) {
                // A backslash is dropped and the character after it taken as it is, so \" adds a
                // quote to the element instead of closing it.
                if (array[i] == u'\\' && i + 1 < end) ++i;
                element += array[i];
            }
            ++i;  // past the closing quote
        } else {
            const qsizetype from = i;
            while (i < end && array[i] != u',') ++i;
            element = array.mid(from, i - from).toString();
        }
        out.push_back(std::move(element));
        ++i;  // past ','
    }
}

}  // namespace

// Merges the sources: each cursor is read ahead to the first line of its next wanted run, and
// Next() takes the earliest of these. The current line is held apart from the cursors, which move
// on independently.
struct AnswerLines::State {
    Filter filter;
    bool several = false;
    std::vector<QString> journals;  // Source::Name() of each
    std::uint32_t source = 0;
    // Filled only when there are several sources; with one there is nothing to choose between.
    RunIds ids;
    std::vector<Cursor> cursors;
    Cursor* current = nullptr;  // whose line is the current one
    Run run;
    Answer answer;
    QString typed;
    bool newRun = false;
    std::optional<SourceError> failure;

    // Reads the cursor's next line; false at its end or on a failure.
    bool Advance(Cursor& c) {
        QSqlQuery& q = *c.query;
        if (c.atEnd) return false;
        // The rest of a packed run is handed out before the query moves to its next row.
        if (c.nextAnswer < c.answers.size()) {
            c.answer = c.answers[c.nextAnswer];
            c.typed = std::move(c.texts[c.nextAnswer]);
            ++c.nextAnswer;
            c.newRun = false;
            return true;
        }
        if (!q.next()) {
            c.atEnd = true;
            // The query stops in the same way at its last row and on an error; Finished() tells
            // the two apart.
            if (auto failed = c.connection->Finished(q)) failure = failed;
            return false;
        }
        const QString id = q.value(0).toString();
        // A packed row holds a whole run, so each one begins a run. Otherwise a run begins where
        // the identifier changes, which needs a run's rows to come one after another.
        c.newRun = c.packed || id != c.run.runId;
        if (c.newRun) ReadRunColumns(q, c);
        constexpr int k = kRunColumnCount;
        if (c.packed) {
            // Five numbers per answer, parted by spaces: question, two factors, product, typed
            // value. From "1 6 7 42 42 2 3 4 12 13" come question 1, right, and question 2, wrong
            // because 13 is not 12.
            const QString numbers = q.value(k).toString();
            ArrayElements(q.value(k + 1).toString(), c.texts);
            c.answers.clear();
            int field = 0;
            Answer read;
            for (const QStringView number : QStringView(numbers).split(u' ')) {
                switch (field) {
                case 0: read.questionNo = number.toInt(); break;
                case 1: read.factor1 = number.toInt(); break;
                case 2: read.factor2 = number.toInt(); break;
                case 3: read.product = number.toInt(); break;
                default: read.wrong = number.toLongLong() != read.product; c.answers.push_back(read);
                }
                field = (field + 1) % 5;
            }
            // Gives each answer a text: missing ones become empty and surplus ones are dropped, so
            // the reordering can index both vectors alike.
            c.texts.resize(c.answers.size());
            InQuestionOrder(c.answers, c.texts);
            c.answer = c.answers.front();
            c.typed = std::move(c.texts.front());
            // The first answer is already the cursor's line, so the next call goes on from the
            // second.
            c.nextAnswer = 1;
            return true;
        }
        c.answer.questionNo = q.value(k).toInt();
        c.answer.factor1 = q.value(k + 1).toInt();
        c.answer.factor2 = q.value(k + 2).toInt();
        c.answer.product = q.value(k + 3).toInt();
        c.answer.wrong = q.value(k + 4).toLongLong() != c.answer.product;
        c.typed = q.value(k + 5).toString();
        return true;
    }

    // Whether the run read ahead is one of this source's in the report.
    bool Wanted(const Cursor& c) const {
        if (!filter.SelectsNames(c.run.className, c.run.surname, c.run.firstName)) return false;
        // A run held by sources 0 and 1 is taken from 0, so the cursor of source 1 passes over it.
        return !several || ids.TakenFrom(c.run.runId) == std::int64_t(c.sourceNo);
    }

    // Moves past runs not wanted to the first line of the next wanted run.
    void SkipToWanted(Cursor& c) {
        while (!c.atEnd && !Wanted(c)) {
            // Drops the refused run's remaining lines; the outer loop then judges the run that
            // follows. A failure also sets atEnd, so both loops stop.
            while (Advance(c) && !c.newRun) {
            }
        }
    }
};

AnswerLines::AnswerLines() : state_(std::make_unique<State>()) {}
AnswerLines::~AnswerLines() = default;

// Works in two passes: the first settles which source supplies each run, the second starts the
// line queries. Skipping to a wanted run relies on that choice, so the passes cannot be swapped.
std::optional<SourceError> AnswerLines::Open(const std::vector<Source>& sources, const Filter& filter) {
    State& s = *state_;
    s.filter = filter;
    s.several = sources.size() > 1;
    for (const Source& source : sources) s.journals.push_back(source.Name());
    std::vector<Where> wheres(sources.size());
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Cursor& c = s.cursors.emplace_back();
        if (auto failed = OpenCursor(c, sources[i], i, filter, wheres[i])) return failed;
        if (!s.several || wheres[i].nothing) continue;
        // Which source each run is taken from: the first that holds it.
        QSqlQuery runs(c.connection->Database());
        if (auto failed = Execute(*c.connection, runs,
                                  u"SELECT r.run_id, r.class_name, r.surname, r.first_name FROM runs r"_s + wheres[i].Clause(),
                                  wheres[i]))
            return failed;
        while (runs.next()) {
            // A run refused here is not claimed, so a later source whose copy has names the filter
            // accepts can still supply it.
            if (!filter.SelectsNames(runs.value(1).toString(), runs.value(2).toString(), runs.value(3).toString())) continue;
            const QString id = runs.value(0).toString();
            if (s.ids.TakenFrom(id) < 0) s.ids.Take(id, i);
        }
        if (auto failed = c.connection->Finished(runs)) return failed;
        s.ids.Seal();
    }
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Cursor& c = s.cursors[i];
        if (!StartQuery(c, wheres[i])) continue;
        const Engine& engine = EngineOf(sources[i]);
        // Set before the first Advance(), which reads a row by this flag.
        c.packed = engine.packsLines;
        if (auto failed = Execute(*c.connection, *c.query, engine.lines(wheres[i]), wheres[i])) return failed;
        // The result can be ignored: the end is kept in atEnd and an error in failure.
        s.Advance(c);
        if (s.failure) return s.failure;
        s.SkipToWanted(c);
        if (s.failure) return s.failure;
    }
    return std::nullopt;
}

// Finishes one run before choosing another. With runs at 9:00 and 9:20 in one journal and 9:10 in
// a second, the lines come as 9:00, 9:10, 9:20, provided each query gives its runs by time.
bool AnswerLines::Next() {
    State& s = *state_;
    if (s.failure) return false;
    if (Cursor* c = s.current) {
        // The current run's next answer, from the same source.
        if (s.Advance(*c) && !c->newRun) {
            s.answer = c->answer;
            // Swapping avoids copying the text; the cursor is left with the old one, which its
            // next line replaces.
            std::swap(s.typed, c->typed);
            s.newRun = false;
            return true;
        }
        if (s.failure) return false;
        // The cursor is now at its end or on the first line of another run, which may not be
        // wanted.
        s.SkipToWanted(*c);
        if (s.failure) return false;
    }
    // The earliest of the runs read ahead.
    Cursor* next = Earliest(s.cursors);
    s.current = next;
    if (!next) return false;
    s.run = next->run;
    s.answer = next->answer;
    std::swap(s.typed, next->typed);
    s.newRun = true;
    s.source = next->sourceNo;
    return true;
}

const Run& AnswerLines::CurrentRun() const { return state_->run; }
const QString& AnswerLines::CurrentJournal() const { return state_->journals[state_->source]; }
const Answer& AnswerLines::CurrentAnswer() const { return state_->answer; }
// The view points into the state's own text, so it holds only until the next call of Next().
QStringView AnswerLines::TypedText() const { return state_->typed; }
bool AnswerLines::NewRun() const { return state_->newRun; }
const std::optional<SourceError>& AnswerLines::Failure() const { return state_->failure; }

}  // namespace report
