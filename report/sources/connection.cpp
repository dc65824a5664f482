// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/sources/connection.h"

#include "report/engines/engine.h"
#include "report/sources/where.h"
#include "journal/schema.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace report {

namespace {

QString OneLine(QString text) { return text.simplified(); }

// The process's limit of open files when it has none to spare: a journal
// that failed to open then failed for want of them, not for what it holds.
// A journal takes up to three (the file, its log and the log's index).
std::optional<rlim_t> OutOfOpenFiles() {
    constexpr int kSpare = 4;
    int probes[kSpare];
    int opened = 0;
    bool out = false;
    for (; opened < kSpare; ++opened) {
        probes[opened] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probes[opened] < 0) {
            out = errno == EMFILE || errno == ENFILE;
            break;
        }
    }
    for (int i = 0; i < opened; ++i) ::close(probes[i]);
    if (!out) return std::nullopt;
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : rlim_t(0);
}

}  // namespace

// The cause of a failure in words a teacher can act on; SQLite's own text
// when there are none.
QString Cause(const Source& source, const QSqlError& error) {
    if (source.kind == Source::Kind::SqliteFile) {
        const QString native = error.databaseText();
        switch (journal::SqliteFaultOf(error)) {
        case journal::SqliteFault::Locked: return QStringLiteral("файл занят другой программой");
        case journal::SqliteFault::NotADatabase: return QStringLiteral("это не файл журнала (%1)").arg(OneLine(native));
        case journal::SqliteFault::Corrupt: return QStringLiteral("файл повреждён (%1)").arg(OneLine(native));
        case journal::SqliteFault::TooBig:
            return QStringLiteral("в файле есть текст длиннее %1 КиБ, каких программа не пишет")
                .arg(journal::kLongestValueBytes / 1024);
        case journal::SqliteFault::Other:
            if (native.contains(u"no such table"_s)) return QStringLiteral("в файле нет таблиц журнала");
        }
    }
    return journal::Cause(error);
}

QString Cause(const Source& source, const journal::ReadFailure& failure) {
    switch (failure.kind) {
    case journal::ReadFailure::Kind::Missing: return QStringLiteral("файла нет");
    case journal::ReadFailure::Kind::NotAFile: return QStringLiteral("это не файл");
    case journal::ReadFailure::Kind::NotAJournal:
        return QStringLiteral("в файле нет таблиц журнала, а есть другое (%1)").arg(failure.detail);
    case journal::ReadFailure::Kind::Foreign:
        return QStringLiteral("в файле есть то, чего программа не создаёт (%1); такой файл не читается как журнал")
            .arg(failure.detail);
    case journal::ReadFailure::Kind::Unreadable: break;
    }
    return Cause(source, failure.error);
}

SourceError Failure(const Source& source, const QString& cause, SourceError::Trouble trouble) {
    if (const auto limit = OutOfOpenFiles()) {
        const QString name = source.Name();
        const QString why = QStringLiteral("не хватило открытых файлов (предел — %1, ulimit -n)").arg(*limit);
        return {QStringLiteral("%1: журналов больше, чем отчёт может держать открытыми сразу; журнал %2 не открыт. "
                               "Задайте меньше журналов за раз или поднимите предел")
                    .arg(why, name),
                source.kind, name, why, SourceError::Trouble::Other};
    }
    const QString line = source.kind == Source::Kind::SqliteFile ? QStringLiteral("журнал %1 не читается: %2")
                                                                 : QStringLiteral("журнал на сервере %1 не читается: %2");
    const QString name = source.Name();
    return {line.arg(name, cause), source.kind, name, cause, trouble};
}

SourceError Failure(const Source& source, const QSqlError& error) {
    const bool busy = source.kind == Source::Kind::SqliteFile && journal::IsLocked(error);
    return Failure(source, Cause(source, error), busy ? SourceError::Trouble::Busy : SourceError::Trouble::Other);
}

SourceError Failure(const Source& source, const journal::ReadFailure& failure) {
    if (failure.kind == journal::ReadFailure::Kind::Unreadable) return Failure(source, failure.error);
    const bool missing = failure.kind == journal::ReadFailure::Kind::Missing;
    // A file beyond a folder this account may not enter is not missing.
    const QString closed = missing ? journal::ClosedFolder(source.location) : QString();
    if (!closed.isEmpty()) return Failure(source, journal::ClosedFolderText(closed), SourceError::Trouble::Denied);
    return Failure(source, Cause(source, failure), missing ? SourceError::Trouble::Missing : SourceError::Trouble::Other);
}

// The indexes the report's choices need, made on a server that was set up
// before they were in the schema; an account that may not make them reads
// without them.  (An SQLite journal is read as it is: the pupil's program
// adds them.)
void MakeIndexes(const Connection& connection, const Source& source) {
    const QString& listIndexes = EngineOf(source).presentIndexes;
    if (listIndexes.isEmpty()) return;
    static const QRegularExpression named(QStringLiteral("^CREATE INDEX IF NOT EXISTS (\\w+) ON (\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList wanted;
    QStringList statements;
    for (const QString& statement : journal::SchemaStatements()) {
        const auto match = named.match(statement);
        if (!match.hasMatch()) continue;
        wanted << match.captured(1);
        statements << statement;
    }
    if (wanted.isEmpty()) return;
    QSqlQuery query(connection.Database());
    QSet<QString> present;
    // Each of them bounded as every statement on a server is; one that fails
    // (an account that may not create) leaves the reading as it is.
    if (!connection.Exec(query, listIndexes))
        while (query.next()) present.insert(query.value(0).toString());
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (!present.contains(wanted[i])) (void)connection.Exec(query, statements[i]);
    (void)connection.Finished(query);
}

// A statement with nothing to bind is sent as it is: a server sends the
// rows of a prepared statement only once it has made them all (EXECUTE
// keeps them until its end), those of a plain one as it makes them.
std::optional<SourceError> Execute(const Connection& connection, QSqlQuery& query, const QString& statement,
                                   const Where& where) {
    query.setForwardOnly(true);
    if (where.values.isEmpty()) return connection.Exec(query, statement);
    if (!query.prepare(statement)) return connection.Finished(query);
    where.Bind(query);
    return connection.Exec(query);
}

// A table of the connection's own, made by `create` and filled with `rows`
// rows of `columns` values each, `value(row, column)`, bound a batch of rows
// at a time.
std::optional<SourceError> TemporaryTable(const Connection& connection, const QString& create, const QString& insertInto,
                                          int columns, std::size_t rows,
                                          const std::function<QVariant(std::size_t, int)>& value) {
    QSqlQuery query(connection.Database());
    if (auto failed = connection.Exec(query, create)) return failed;
    // Rows bound to one INSERT: few enough that the values stay far below
    // SQLite's limit of bound values in one statement.
    constexpr std::size_t kRowsPerInsert = 200;
    QStringList marks;
    for (int k = 0; k < columns; ++k) marks << QStringLiteral("?");
    const QString row = u'(' + marks.join(u", "_s) + u')';
    for (std::size_t from = 0; from < rows; from += kRowsPerInsert) {
        const std::size_t count = std::min(kRowsPerInsert, rows - from);
        QStringList batch;
        for (std::size_t i = 0; i < count; ++i) batch << row;
        QSqlQuery insert(connection.Database());
        if (!insert.prepare(insertInto + u" VALUES "_s + batch.join(u", "_s))) return connection.Finished(insert);
        for (std::size_t i = 0; i < count; ++i)
            for (int k = 0; k < columns; ++k) insert.bindValue(int(i) * columns + k, value(from + i, k));
        if (auto failed = connection.Exec(insert)) return failed;
    }
    return std::nullopt;
}

QString Source::Name() const {
    if (kind == Kind::SqliteFile) return location;
    // The server by what says where it is, as libpq reads the string; the
    // password, and what may be pieces of it, stay out of every message.
    const journal::ServerName name = journal::NameServer(location);
    if (!name.parsed) return QStringLiteral("(строка подключения не по правилам libpq)");
    if (name.text.isEmpty())
        return name.suspect ? QStringLiteral("(адрес в строке подключения не разобрать)")
                            : QStringLiteral("(по умолчанию libpq)");
    return name.text;
}

}  // namespace report
