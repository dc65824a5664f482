#include "database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace journal {

namespace {

// The local table of delivered runs: the mark that a run has reached the
// server.  A run without a mark is sent again (the server keeps it once).
const char* const kDeliveredTable =
    "CREATE TABLE IF NOT EXISTS delivered ("
    " run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
    " delivered_utc TEXT NOT NULL)";

// The local table of runs the server refused for what they hold, with the
// server's cause: the sender passes over them until the next start.  (A
// journal of an older program gets it from the sender.)
const char* const kRefusedTable =
    "CREATE TABLE IF NOT EXISTS refused ("
    " run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
    " refused_utc TEXT NOT NULL,"
    " cause TEXT NOT NULL)";

bool Exec(QSqlDatabase& db, const QString& statement, QString* problem, QSqlError* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) return true;
    *problem = Cause(query.lastError());
    if (error) *error = query.lastError();
    return false;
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

bool OpenSqliteConnection(const QString& name, const QString& path, QString* problem, QSqlError* error, int busyMs) {
    const QFileInfo info(path);
    if (info.isDir()) {
        *problem = QStringLiteral("the journal %1 is a folder, not a file").arg(path);
        return false;
    }
    const bool folderThere = QFileInfo::exists(info.absolutePath());
    if (!QDir().mkpath(info.absolutePath())) {
        *problem = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    if (!folderThere) QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#ifndef Q_OS_WIN
    if (!info.exists()) {
        // Created here so that it is never readable by others, not even
        // for a moment; SQLite gives its log files the same mode.  (On
        // Windows the user's data folder is the user's own already.)
        const QByteArray file = QFile::encodeName(path);
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            *problem = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        ::close(fd);
    }
#endif
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (!db.isValid()) {
        *problem = QStringLiteral("the Qt SQLite driver QSQLITE is not installed (libqt6sql6-sqlite)");
        return false;
    }
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
    if (!db.open()) {
        *problem = QStringLiteral("cannot open %1: %2").arg(path, Cause(db.lastError()));
        return false;
    }
    QSqlQuery mode(db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next()) {
        *problem = QStringLiteral("%1: %2").arg(path, Cause(mode.lastError()));
        if (error) *error = mode.lastError();
        return false;
    }
    QSqlQuery settings(db);
    if (!settings.exec(QStringLiteral("PRAGMA synchronous=FULL")) || !settings.exec(QStringLiteral("PRAGMA foreign_keys=ON"))) {
        *problem = QStringLiteral("%1: %2").arg(path, Cause(settings.lastError()));
        if (error) *error = settings.lastError();
        return false;
    }
    return true;
}

// Opens `path` read-only and reads its tables once.  `asItIs` tells SQLite
// that nobody changes the file, so that it needs no shared-memory file
// beside it.  On failure `cannotShare` says whether that file was what
// could not be made (SQLITE_READONLY, SQLITE_CANTOPEN after the open).
bool OpenReadOnly(const QString& name, const QString& path, bool asItIs, int busyMs, QSqlError* error,
                  bool* cannotShare) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QString options = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs);
    if (asItIs) {
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?immutable=1"));
        options += QStringLiteral(";QSQLITE_OPEN_URI");
    } else {
        db.setDatabaseName(path);
    }
    db.setConnectOptions(options);
    *cannotShare = false;
    if (!db.open()) {
        *error = db.lastError();
        return false;
    }
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && probe.next()) return true;
    *error = probe.lastError();
    bool ok = false;
    const int code = error->nativeErrorCode().toInt(&ok) & 0xff;
    *cannotShare = ok && (code == 8 /* SQLITE_READONLY */ || code == 14 /* SQLITE_CANTOPEN */);
    return false;
}

}  // namespace

bool OpenSqlite(const QString& name, const QString& path, QString* problem, QSqlError* error, int busyMs) {
    if (OpenSqliteConnection(name, path, problem, error, busyMs)) return true;
    CloseDatabase(name);
    return false;
}

bool OpenSqliteForReading(const QString& name, const QString& path, ReadFailure* failure, int busyMs) {
    // Qt's SQLite driver would create a missing file.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        failure->kind = info.exists() ? ReadFailure::Kind::NotAFile : ReadFailure::Kind::Missing;
        failure->error = QSqlError();
        failure->problem = info.exists() ? QStringLiteral("the journal %1 is not a file").arg(path)
                                         : QStringLiteral("there is no journal %1").arg(path);
        return false;
    }
    bool cannotShare = false;
    if (OpenReadOnly(name, path, /*asItIs=*/false, busyMs, &failure->error, &cannotShare)) return true;
    CloseDatabase(name);
    if (cannotShare) {
        if (OpenReadOnly(name, path, /*asItIs=*/true, busyMs, &failure->error, &cannotShare)) return true;
        CloseDatabase(name);
    }
    failure->kind = ReadFailure::Kind::Unreadable;
    failure->problem = QStringLiteral("cannot read %1: %2").arg(path, Cause(failure->error));
    return false;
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

bool CreateRefusalMarks(QSqlDatabase db, QString* problem) {
    QSqlError error;
    return Exec(db, QString::fromLatin1(kRefusedTable), problem, &error);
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
        all << QString::fromLatin1(kRefusedTable);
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
