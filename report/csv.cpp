// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/csv.h"

#include "report/escaping.h"

#include <QSaveFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace report {

namespace {

constexpr qsizetype kFlushAt = 1 << 20;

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

}  // namespace

bool WriteCsv(AnswerLines& lines, QIODevice& out) {
    QByteArray buffer("\xEF\xBB\xBF");
    buffer.reserve(kFlushAt + 4096);
    for (const char* title : {"Запуск", "Дата и время", "Фамилия", "Имя", "Класс", "Оценка", "Вопрос", "Множитель 1",
                              "Множитель 2", "Произведение", "Ответ"})
        Field(buffer, QString::fromUtf8(title));
    EndLine(buffer);

    QByteArray runPart;
    qint64 written = 0;
    while (lines.Next()) {
        if (lines.NewRun()) {
            // The fields of the run are the same on each of its lines.
            const Run& run = lines.CurrentRun();
            runPart.clear();
            Field(runPart, run.runId);
            Field(runPart, run.Local().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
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
        EndLine(buffer);
        if (buffer.size() >= kFlushAt) {
            if (out.write(buffer) != buffer.size()) return false;
            StartWriting(out, written, buffer.size());
            written += buffer.size();
            buffer.clear();
        }
    }
    if (lines.Failure()) return false;
    return out.write(buffer) == buffer.size();
}

}  // namespace report
