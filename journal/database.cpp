#include "database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <libpq-fe.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace journal {

namespace {

// The local table of delivered runs: the mark that a run has reached the
// server.  A run without a mark is sent again (the server keeps it once).
const char* const kDeliveredTable =
    "CREATE TABLE IF NOT EXISTS delivered ("
    " run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
    " delivered_utc TEXT NOT NULL)";

bool Exec(QSqlDatabase& db, const QString& statement, QString* problem, QSqlError* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) return true;
    *problem = Cause(query.lastError());
    if (error) *error = query.lastError();
    return false;
}

// A value of a libpq connection string, quoted as libpq reads it.
QString Quoted(const QString& value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

}  // namespace

QStringList SchemaStatements() {
    QFile file(QStringLiteral(":/sql/journal-schema.sql"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    // The file holds no quoted "--": a comment runs to the end of its line.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList statements;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString statement = part.simplified();
        if (!statement.isEmpty()) statements << statement;
    }
    return statements;
}

QString Cause(const QSqlError& error) {
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (!error.driverText().isEmpty() && !error.databaseText().isEmpty() && error.driverText() != error.databaseText())
        text = error.driverText() + QStringLiteral(": ") + error.databaseText();
    return text.simplified();
}

namespace {

// libpq, as the QPSQL driver has loaded it: the program does not link it,
// so that its start-up does not load it with its TLS and Kerberos libraries.
struct Libpq {
    decltype(&PQconninfoParse) conninfoParse = nullptr;
    decltype(&PQconninfoFree) conninfoFree = nullptr;
    decltype(&PQfreemem) freemem = nullptr;
    decltype(&PQsetNoticeProcessor) setNoticeProcessor = nullptr;
};

const Libpq* LoadLibpq() {
    static std::mutex mutex;
    static Libpq libpq;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!loaded) {
#ifdef Q_OS_WIN
        QLibrary library(QStringLiteral("libpq"));
#else
        QLibrary library(QStringLiteral("pq"), 5);
#endif
        if (library.load()) {
            libpq.conninfoParse = reinterpret_cast<decltype(&PQconninfoParse)>(library.resolve("PQconninfoParse"));
            libpq.conninfoFree = reinterpret_cast<decltype(&PQconninfoFree)>(library.resolve("PQconninfoFree"));
            libpq.freemem = reinterpret_cast<decltype(&PQfreemem)>(library.resolve("PQfreemem"));
            libpq.setNoticeProcessor =
                reinterpret_cast<decltype(&PQsetNoticeProcessor)>(library.resolve("PQsetNoticeProcessor"));
        }
        loaded = true;
    }
    return libpq.conninfoParse && libpq.conninfoFree && libpq.freemem && libpq.setNoticeProcessor ? &libpq : nullptr;
}

bool OpenPostgresConnection(const QString& name, const QString& connection, QString* problem, int statementTimeoutMs) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!db.isValid()) {
        *problem = QStringLiteral("the Qt PostgreSQL driver QPSQL is not installed (libqt6sql6-psql)");
        return false;
    }
    const Libpq* libpq = LoadLibpq();
    if (!libpq) {
        *problem = QStringLiteral("the PostgreSQL client library libpq cannot be loaded");
        return false;
    }
    char* parseError = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        libpq->conninfoParse(connection.toUtf8().constData(), &parseError), libpq->conninfoFree);
    if (!options) {
        // libpq's message quotes the string, which may hold a password.
        libpq->freemem(parseError);
        *problem = QStringLiteral("the journal's connection string is not a valid libpq connection string");
        return false;
    }
    // Qt writes host, dbname, user and password into the string it gives
    // libpq, quoted; every other keyword goes as written, and Qt reads a
    // ';' there as a separator.
    QStringList rest;
    bool timeout = false;
    QString startupOptions = QStringLiteral("-c statement_timeout=%1").arg(statementTimeoutMs);
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (!option->val) continue;
        const QString keyword = QString::fromUtf8(option->keyword);
        const QString value = QString::fromUtf8(option->val);
        if (keyword == QLatin1String("host")) db.setHostName(value);
        else if (keyword == QLatin1String("dbname")) db.setDatabaseName(value);
        else if (keyword == QLatin1String("user")) db.setUserName(value);
        else if (keyword == QLatin1String("password")) db.setPassword(value);
        else if (keyword == QLatin1String("options")) startupOptions += QLatin1Char(' ') + value;  // the administrator's win
        else {
            if (value.contains(QLatin1Char(';'))) {
                *problem = QStringLiteral("the journal's connection string has a ';' in the value of %1").arg(keyword);
                return false;
            }
            if (keyword == QLatin1String("connect_timeout")) timeout = true;
            rest << keyword + QLatin1Char('=') + Quoted(value);
        }
    }
    if (!timeout) rest << QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds);
    // A server that vanishes while a run is sent: the unanswered data ends
    // the connection within this bound instead of the system's minutes.
    if (!connection.contains(QLatin1String("tcp_user_timeout")))
        rest << QStringLiteral("tcp_user_timeout=%1").arg(statementTimeoutMs);
    if (startupOptions.contains(QLatin1Char(';'))) {
        *problem = QStringLiteral("the journal's connection string has a ';' in the value of options");
        return false;
    }
    rest << QStringLiteral("options=") + Quoted(startupOptions);
    db.setConnectOptions(rest.join(QLatin1Char(' ')));
    if (!db.open()) {
        *problem = QStringLiteral("cannot connect to the journal's server: %1").arg(Cause(db.lastError()));
        return false;
    }
    // The server's notices ("relation ... already exists, skipping") would
    // go to standard error.
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        if (PGconn* conn = *static_cast<PGconn* const*>(handle.data()))
            libpq->setNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return true;
}

}  // namespace

bool OpenPostgres(const QString& name, const QString& connection, QString* problem, int statementTimeoutMs) {
    if (OpenPostgresConnection(name, connection, problem, statementTimeoutMs)) return true;
    CloseDatabase(name);
    return false;
}

bool DescribeConnection(const QString& connection, QString* description) {
    description->clear();
    const Libpq* libpq = LoadLibpq();
    if (!libpq) return false;
    char* parseError = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        libpq->conninfoParse(connection.toUtf8().constData(), &parseError), libpq->conninfoFree);
    if (!options) {
        libpq->freemem(parseError);  // it quotes the string
        return false;
    }
    QStringList parts;
    bool password = false;
    for (const char* wanted : {"service", "host", "hostaddr", "port", "dbname", "user", "sslmode", "sslrootcert"}) {
        for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
            if (!qstrcmp(option->keyword, wanted) && option->val && *option->val)
                parts << QString::fromUtf8(wanted) + QLatin1Char('=') + QString::fromUtf8(option->val);
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
        if (!qstrcmp(option->keyword, "password") && option->val && *option->val) password = true;
    if (password) parts << QStringLiteral("password=(не показан)");
    *description = parts.join(QLatin1Char(' '));
    return true;
}

bool IsCorruption(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */);
}

bool IsLocked(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */);
}

void CloseDatabase(const QString& name) {
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) db.close();
    }
    if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
}

bool CreateTables(QSqlDatabase db, Place place, QString* problem, QSqlError* error) {
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty()) {
        *problem = QStringLiteral("the journal's schema is missing from the program");
        return false;
    }
    if (place == Place::Server) {
        // CREATE ... IF NOT EXISTS still asks for the right to create; an
        // account that may only insert finds the tables made by the owner.
        QSqlQuery exists(db);
        if (exists.exec(QStringLiteral("SELECT to_regclass('runs') IS NOT NULL AND to_regclass('answers') IS NOT NULL")) &&
            exists.next() && exists.value(0).toBool())
            return true;
    }
    if (!db.transaction()) {
        *problem = Cause(db.lastError());
        if (error) *error = db.lastError();
        return false;
    }
    QStringList all = statements;
    if (place == Place::Local) {
        all << QString::fromLatin1(kDeliveredTable);
        all << QStringLiteral("PRAGMA user_version = %1").arg(kLocalSchemaVersion);
    }
    for (const QString& statement : all) {
        if (!Exec(db, statement, problem, error)) {
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *problem = Cause(db.lastError());
        if (error) *error = db.lastError();
        db.rollback();
        return false;
    }
    return true;
}

}  // namespace journal
