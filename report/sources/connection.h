// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One journal's connection through Qt SQL, bounded on a server, and the
// wording of its failures as a teacher reads them.

#include "report/sources/source.h"
#include "journal/advice.h"
#include "journal/reading.h"
#include "journal/postgres.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace report {

// A journal that another program is writing to is waited for this long.
constexpr int kBusyTimeoutMs = 2000;
// A statement on a school's server may take this long: a whole term's
// journal, read over a slow network.
constexpr int kReportStatementTimeoutMs = 120000;

// The cause of a failure in words a teacher can act on.
QString Cause(const Source& source, const QSqlError& error);
QString Cause(const Source& source, const journal::ReadFailure& failure);
SourceError Failure(const Source& source, const QString& cause, SourceError::Trouble trouble = SourceError::Trouble::Other);
SourceError Failure(const Source& source, const QSqlError& error);
SourceError Failure(const Source& source, const journal::ReadFailure& failure);

// One Qt SQL connection of its own, removed again when done.
class Connection {
public:
    Connection(const Source& source, bool writable) : source_(source), writable_(writable) {
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("school-quiz-report-%1").arg(++serial);
    }
    ~Connection() {
        if (watch_) watch_->Disarm();
        journal::CloseDatabase(name_);
        watch_.reset();
        quiet_.reset();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::optional<SourceError> Open() {
        if (source_.kind == Source::Kind::SqliteFile) {
            // Erasing runs no trigger of the file either.
            journal::ReadFailure failure;
            const bool opened = writable_ ? journal::OpenSqliteForErasing(name_, source_.location, &failure, kBusyTimeoutMs)
                                          : journal::OpenSqliteForReading(name_, source_.location, &failure, kBusyTimeoutMs);
            if (!opened) return Failure(source_, failure);
            return std::nullopt;
        }
        // Every wait on the server is bounded on this side too: a stalled
        // server never sends the error its statement timeout would.
        quiet_ = std::make_unique<journal::QuietServerWarnings>();
        watch_ = std::make_unique<journal::ServerWatch>();
        QString problem;
        if (!journal::OpenPostgres(name_, source_.location, &problem, kReportStatementTimeoutMs, watch_.get()))
            return Failure(source_,
                           watch_->Cut() ? QStringLiteral("сервер принял подключение и не ответил") : ServerCause(problem));
        // Until the first statement: the transaction that erasing begins.
        watch_->ArmForStatement();
        return std::nullopt;
    }

    QSqlDatabase Database() const { return QSqlDatabase::database(name_, false); }

    // A statement on a server may take its bound from here until the next
    // statement, or until Finished() once its rows are read.
    std::optional<SourceError> Exec(QSqlQuery& query, const QString& statement) const {
        if (watch_) watch_->ArmForStatement();
        if (query.exec(statement)) return std::nullopt;
        return Failed(query.lastError());
    }
    std::optional<SourceError> Exec(QSqlQuery& query) const {
        if (watch_) watch_->ArmForStatement();
        if (query.exec()) return std::nullopt;
        return Failed(query.lastError());
    }
    // A query that stopped before its last row because of an error.
    std::optional<SourceError> Finished(const QSqlQuery& query) const {
        const bool cut = watch_ && watch_->Cut();
        if (watch_) watch_->Disarm();
        if (!query.lastError().isValid() && !cut) return std::nullopt;
        return Failed(query.lastError());
    }

private:
    std::optional<SourceError> Failed(const QSqlError& error) const {
        if (watch_ && watch_->Cut()) {
            watch_->Disarm();
            return Failure(source_,
                           QStringLiteral("сервер не ответил за %1 с").arg((watch_->StatementBound().count() + 999) / 1000));
        }
        if (source_.kind == Source::Kind::Server) {
            return Failure(source_, journal::RepeatsSecret(Cause(source_, error), source_.location)
                                        ? QStringLiteral("сервер отказал (его ответ повторяет строку подключения)")
                                        : journal::Advice(error));
        }
        return Failure(source_, error);
    }
    // The opener's line, as the report words it.
    QString ServerCause(const QString& problem) const {
        if (journal::NameServer(source_.location).suspect) return journal::NoUsableAddressText();
        static const QString prefix = journal::CannotConnectText();
        QString cause = problem;
        if (cause.startsWith(prefix)) cause = cause.mid(cause.indexOf(QStringLiteral(": "), prefix.size()) + 2);
        return cause;
    }

    const Source& source_;
    bool writable_;
    QString name_;
    std::unique_ptr<journal::QuietServerWarnings> quiet_;
    std::unique_ptr<journal::ServerWatch> watch_;
};

// Runs a statement: one with nothing to bind is sent as it is, one with
// values prepared and bound (see connection.cpp).
struct Where;
std::optional<SourceError> Execute(const Connection& connection, QSqlQuery& query, const QString& statement,
                                   const Where& where);
// A table of the connection's own, made by `create` and filled with `rows`
// rows of `columns` values each, `value(row, column)`.
std::optional<SourceError> TemporaryTable(const Connection& connection, const QString& create, const QString& insertInto,
                                          int columns, std::size_t rows,
                                          const std::function<QVariant(std::size_t, int)>& value);
// The indexes the report's choices need, made on a server set up before them.
void MakeIndexes(const Connection& connection, const Source& source);

}  // namespace report
