// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/csv.h"

#include <initializer_list>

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

// A run's names as the list has them; the typed ones where the run is of no
// pupil of the list.
struct Named {
    const QString* surname;
    const QString* firstName;
    const QString* className;
    QString typed;  // the further column: the typed spelling where it is another one, or a note
};

Named NameRun(const Run& run, const RosterIndex* list) {
    Named named{&run.surname, &run.firstName, &run.className, {}};
    if (!list) return named;
    const PupilMatch match = list->Match(run.className, run.firstName, run.surname);
    if (match.kind != PupilMatch::Kind::Exact) {
        named.typed = QStringLiteral("нет в списке");
        return named;
    }
    const RosterPupil& pupil = list->Pupils()[std::size_t(match.pupil)];
    named.surname = &pupil.surname;
    named.firstName = &pupil.firstName;
    named.className = &pupil.className;
    // Blanks at the ends and doubled ones are no other spelling to a
    // teacher's eye.
    if (AsNamed(run.surname) != AsNamed(pupil.surname) || AsNamed(run.firstName) != AsNamed(pupil.firstName) ||
        AsNamed(run.className) != AsNamed(pupil.className))
        named.typed = PupilNameSurnameFirst(run.firstName, run.surname) + u", "_s + AsNamed(run.className);
    return named;
}

}  // namespace

bool WriteCsv(AnswerLines& lines, QIODevice& out) {
    QByteArray buffer = Begin();
    Titles(buffer, {"Попытка", "Дата и время", "Фамилия", "Имя", "Класс", "Оценка", "Вопрос", "Множитель 1",
                    "Множитель 2", "Произведение", "Ответ", "Верно"});
    EndLine(buffer);

    QByteArray runPart;
    qint64 written = 0;
    while (lines.Next()) {
        if (lines.NewRun()) {
            // The fields of the run are the same on each of its lines.
            const Run& run = lines.CurrentRun();
            runPart.clear();
            Field(runPart, run.runId);
            // ISO 8601 with its T: the one form of a date and time that
            // Calc takes for one whether or not it detects special numbers.
            Field(runPart, run.Local().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
            Field(runPart, run.surname);
            Field(runPart, run.firstName);
            Field(runPart, run.className);
            Field(runPart, run.grade);
        }
        const Answer& a = lines.CurrentAnswer();
        buffer += runPart;
        Field(buffer, a.questionNo);
        Field(buffer, a.factor1);
        Field(buffer, a.factor2);
        Field(buffer, a.product);
        Field(buffer, lines.TypedText());
        // Right as the page counts it: the number read from what was typed.
        Field(buffer, a.wrong ? u"нет"_s : u"да"_s);
        EndLine(buffer);
        if (!FlushFull(buffer, out, written)) return false;
    }
    if (lines.Failure()) return false;
    return out.write(buffer) == buffer.size();
}

bool WriteRunsCsv(RunLines& runs, const RosterIndex* list, QIODevice& out) {
    QByteArray buffer = Begin();
    qint64 written = 0;
    Titles(buffer, {"Фамилия", "Имя", "Класс", "Дата", "Время", "Верных из 20", "Оценка", "Попытка"});
    if (list) Titles(buffer, {"Как ввёл ученик"});
    EndLine(buffer);

    while (runs.Next()) {
        const Run& run = runs.CurrentRun();
        const Named named = NameRun(run, list);
        // The date as ISO 8601 writes it: Calc takes only that form for a
        // date when its import dialog is left as it comes (special numbers
        // not detected); the time it takes with special numbers detected.
        const QDateTime local = run.Local();
        Field(buffer, *named.surname);
        Field(buffer, *named.firstName);
        Field(buffer, *named.className);
        Field(buffer, local.toString(QStringLiteral("yyyy-MM-dd")));
        Field(buffer, local.toString(QStringLiteral("HH:mm:ss")));
        Field(buffer, run.rightCount);
        Field(buffer, run.grade);
        Field(buffer, run.runId);
        if (list) Field(buffer, named.typed);
        EndLine(buffer);
        if (!FlushFull(buffer, out, written)) return false;
    }
    if (runs.Failure()) return false;
    return out.write(buffer) == buffer.size();
}

}  // namespace report
