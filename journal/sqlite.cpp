// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the journal's SQLite files: the pupils' program writing its local
// journal, the sender reading it, the teacher's report reading and erasing.
// Whoever may write a shared journal file may also have put triggers, views
// or links into it; no connection opened here follows any of them.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QVariant>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "journal/schema.h"
#include "journal/sqlite.h"

namespace journal {

namespace {

sqlite3* Handle(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) return *static_cast<sqlite3* const*>(handle.data());
    return nullptr;
}

// No trigger runs and no view is read on this connection, no function named
// in the schema is trusted, and the schema cannot be written by hand.
bool Harden(const QSqlDatabase& db, QString* problem) {
    sqlite3* handle = Handle(db);
    if (!handle) {
        *problem = QStringLiteral("драйвер SQLite для Qt не даёт настроить подключение — установите пакет "
                                  "libqt6sql6-sqlite из Debian");
        return false;
    }
    struct Setting {
        int option;
        int wanted;
    };
    for (const Setting setting : {Setting{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, Setting{SQLITE_DBCONFIG_ENABLE_VIEW, 0},
                                  Setting{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0}, Setting{SQLITE_DBCONFIG_DEFENSIVE, 1}}) {
        int now = -1;
        if (sqlite3_db_config(handle, setting.option, setting.wanted, &now) != SQLITE_OK || now != setting.wanted) {
            *problem = QStringLiteral("SQLite не даёт отключить триггеры и представления — нужна SQLite 3.31 или "
                                      "новее (%1)")
                           .arg(QString::fromUtf8(sqlite3_errmsg(handle)));
            return false;
        }
    }
    // Whatever a file holds, no text or blob longer than this is read: the
    // statement that meets one fails, so that memory stays bounded.
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, kLongestValueBytes);
    return true;
}

// `words`: SQLite's or the system's.
QString NotOpenedText(const QString& path, const QString& words) {
    return QStringLiteral("журнал %1 не открывается — проверьте права на файл и его папку и место на диске (%2)").arg(path, words);
}

QString NotReadText(const QString& path, const QString& words) {
    return QStringLiteral("журнал %1 не читается — проверьте права на файл и его папку (%2)").arg(path, words);
}

QString NotCreatedText(const QString& path, const QString& words) {
    return QStringLiteral("файл журнала %1 не создан — дайте этой учётной записи право записи в папку или укажите "
                          "другой путь журнала в path= раздела [journal] (%2)")
        .arg(path, words);
}

QString UniqueName(const char* what) {
    static std::atomic<int> serial{0};
    return QStringLiteral("school-quiz-%1-%2").arg(QLatin1String(what)).arg(++serial);
}

// One entry of a journal's table of objects (sqlite_schema), its SQL
// normalised (NormalisedSql; empty for an index that a table's key makes).
struct Entry {
    QString type, name, table, sql;
    QString Key() const { return type + QChar(0x1f) + name + QChar(0x1f) + table + QChar(0x1f) + sql; }
};

bool Entries(const QSqlDatabase& db, QList<Entry>* entries, QSqlError* error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema"))) {
        if (error) *error = query.lastError();
        return false;
    }
    while (query.next())
        entries->append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                         NormalisedSql(query.value(3).toString())});
    return true;
}


// The entries that `statements` make in an empty database in memory.
bool EntriesMadeBy(const QStringList& statements, bool local, QList<Entry>* entries) {
    const QString name = UniqueName("schema");
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        QString problem;
        made = db.open();
        if (made && local) made = CreateTables(db, Place::Local, &problem);
        QSqlQuery query(db);
        for (const QString& statement : statements) made = made && query.exec(statement);
        made = made && Entries(db, entries, nullptr);
    }
    CloseDatabase(name);
    return made;
}

// Every entry that the journal's own statements make, now or in an older
// version of the program, read from journals made of them in memory: the
// schema decides, not a list kept here.
QSet<QString> OwnEntries() {
    static std::mutex mutex;
    static QSet<QString> keys;
    std::lock_guard<std::mutex> lock(mutex);
    if (!keys.isEmpty()) return keys;
    QList<Entry> now, older;
    if (!EntriesMadeBy({}, /*local=*/true, &now)) return {};
    for (const QStringList& statements : OlderSchemas())
        if (!EntriesMadeBy(statements, false, &older)) return {};
    for (const Entry& entry : now + older) keys.insert(entry.Key());
    return keys;
}

// An object in words: in English for the checks of this file ("trigger x
// on runs"), in Russian for every line a person reads ("триггер x",
// "таблица runs не такая, как её создаёт программа").  `altered`: one of
// the program's objects, defined otherwise.
enum class Words { English, Russian };

QString Word(const Entry& entry, bool altered, Words words) {
    if (words == Words::English) {
        QString word = entry.type + QLatin1Char(' ') + entry.name;
        if (entry.name != entry.table) word += QStringLiteral(" on ") + entry.table;
        // A virtual table is no table of the journal.
        if (entry.sql.startsWith(QLatin1String("create virtual"))) word = QStringLiteral("virtual ") + word;
        return altered ? word + QStringLiteral(" not as the program makes it") : word;
    }
    static const QHash<QString, QString> kinds = {{QStringLiteral("table"), QStringLiteral("таблица")},
                                                  {QStringLiteral("index"), QStringLiteral("индекс")},
                                                  {QStringLiteral("trigger"), QStringLiteral("триггер")},
                                                  {QStringLiteral("view"), QStringLiteral("представление")}};
    QString word = kinds.value(entry.type, entry.type) + QLatin1Char(' ') + entry.name;
    if (entry.sql.startsWith(QLatin1String("create virtual"))) word = QStringLiteral("виртуальная ") + word;
    if (!altered) return word;
    return word + (entry.type == QLatin1String("table") ? QStringLiteral(" не такая, как её создаёт программа")
                                                        : QStringLiteral(" не такой, как его создаёт программа"));
}

bool Foreign(const QSqlDatabase& db, Words words, QStringList* found, QSqlError* error) {
    found->clear();
    QList<Entry> entries;
    if (!Entries(db, &entries, error)) return false;
    const QSet<QString> own = OwnEntries();
    // Without the journal's own objects to compare with (no SQLite in
    // memory), nothing can be told apart: everything is foreign.
    QSet<QString> ownNames;
    for (const QString& key : own) ownNames.insert(key.section(QChar(0x1f), 0, 1));
    for (const Entry& entry : entries) {
        if (own.contains(entry.Key())) continue;
        const bool altered = ownNames.contains(entry.type + QChar(0x1f) + entry.name);
        found->append(Word(entry, altered, words));
    }
    found->sort();
    return true;
}

// "table runs" for every object of a schema, with the table it belongs to
// for an index or a trigger.
bool Objects(const QSqlDatabase& db, QSet<QString>* objects, QSqlError* error) {
    QList<Entry> entries;
    if (!Entries(db, &entries, error)) return false;
    for (const Entry& entry : entries) objects->insert(Word(entry, false, Words::English));
    return true;
}

bool OpenSqliteConnection(const QString& name, const QString& path, QString* problem, QSqlError* error, int busyMs) {
    const QFileInfo info(path);
    const QString link = SymbolicLinkAmong(path);
    if (!link.isEmpty()) {
        *problem = QStringLiteral("%1 — символическая ссылка, а журнал по ссылкам не открывается").arg(link);
        return false;
    }
    if (info.isDir()) {
        *problem = QStringLiteral("на месте журнала %1 папка, а не файл — уберите её или укажите другой путь журнала "
                                  "в path= раздела [journal]")
                       .arg(path);
        return false;
    }
    const bool folderThere = QFileInfo::exists(info.absolutePath());
    if (!QDir().mkpath(info.absolutePath())) {
        *problem = QStringLiteral("папка журнала %1 не создана — дайте этой учётной записи право записи в папку над "
                                  "ней или укажите другой путь журнала в path= раздела [journal]")
                       .arg(info.absolutePath());
        return false;
    }
    if (!folderThere)
        QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Created here so that it is never readable by others, not even for a
    // moment; SQLite gives its log files the same mode.
    if (!CreateJournalFile(path, 0600, -1, problem)) return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (!db.isValid()) {
        *problem = QStringLiteral("нет драйвера SQLite для Qt (QSQLITE) — установите пакет libqt6sql6-sqlite");
        return false;
    }
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
    if (!db.open()) {
        *problem = NotOpenedText(path, Cause(db.lastError()));
        return false;
    }
    if (!Harden(db, problem)) {
        *problem = path + QStringLiteral(": ") + *problem;
        return false;
    }
    QSqlQuery mode(db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next()) {
        *problem = NotOpenedText(path, Cause(mode.lastError()));
        if (error) *error = mode.lastError();
        return false;
    }
    QSqlQuery settings(db);
    // A run touches a few pages at the end of its tables: the cache need
    // not grow with the journal.
    if (!settings.exec(QStringLiteral("PRAGMA synchronous=FULL")) ||
        !settings.exec(QStringLiteral("PRAGMA foreign_keys=ON")) || !settings.exec(QStringLiteral("PRAGMA cache_size=-256"))) {
        *problem = NotOpenedText(path, Cause(settings.lastError()));
        if (error) *error = settings.lastError();
        return false;
    }
    return true;
}

// Opens `path` read-only and reads its tables once.  `asItIs` tells SQLite
// that nobody changes the file, so that it needs no shared-memory file
// beside it.  On failure `cannotShare` says whether that file was what
// could not be made (SQLITE_READONLY, SQLITE_CANTOPEN after the open).
bool OpenReadOnly(const QString& name, const QString& path, bool asItIs, int busyMs, QSqlError* error, bool* cannotShare) {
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
    QString problem;
    if (!Harden(db, &problem)) {
        *error = QSqlError(problem, problem, QSqlError::ConnectionError);
        return false;
    }
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && probe.next()) return true;
    *error = probe.lastError();
    const int code = SqliteResultCode(*error);
    *cannotShare = code == SQLITE_READONLY || code == SQLITE_CANTOPEN;
    return false;
}

// runs and answers as the plain tables a journal has: empty, or what they
// are instead ("runs: view") when they are something else.
QString TablesAtFault(const QSqlDatabase& db, QSqlError* error, bool* hasRuns) {
    QSet<QString> objects;
    if (!Objects(db, &objects, error)) return QString();
    *hasRuns = objects.contains(QStringLiteral("table runs"));
    QStringList fault;
    for (const char* table : {"runs", "answers"}) {
        if (objects.contains(QStringLiteral("table ") + QLatin1String(table))) continue;
        // A missing table is left to the statement that reads it.
        QString kind;
        for (const QString& object : objects) {
            const QStringList words = object.split(QLatin1Char(' '));
            if (words.size() >= 2 && words.last() == QLatin1String(table) && !object.contains(QLatin1String(" on "))) {
                kind = words.mid(0, words.size() - 1).join(QLatin1Char(' '));
                break;
            }
        }
        if (!kind.isEmpty()) fault << QLatin1String(table) + QStringLiteral(": ") + kind;
    }
    return fault.join(QStringLiteral(", "));
}

bool CheckTables(const QString& name, const QString& path, ReadFailure* failure) {
    QSqlError error;
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    bool hasRuns = false;
    const QString fault = TablesAtFault(db, &error, &hasRuns);
    // A file without runs is no journal at all: the statement that reads
    // them says so.
    QStringList foreign;
    if (!error.isValid() && fault.isEmpty() && hasRuns) Foreign(db, Words::Russian, &foreign, &error);
    if (error.isValid()) {
        failure->kind = ReadFailure::Kind::Unreadable;
        failure->error = error;
        failure->problem = NotReadText(path, Cause(error));
        return false;
    }
    if (fault.isEmpty() && foreign.isEmpty()) return true;
    failure->error = QSqlError();
    if (!fault.isEmpty()) {
        failure->kind = ReadFailure::Kind::NotAJournal;
        failure->detail = fault;
        failure->problem = QStringLiteral("%1 — не журнал: его runs и answers не обычные таблицы (%2)").arg(path, fault);
        return false;
    }
    failure->kind = ReadFailure::Kind::Foreign;
    failure->detail = foreign.join(QStringLiteral("; "));
    failure->problem = QStringLiteral("в журнале %1 есть то, чего программа не создавала (%2)").arg(path, failure->detail);
    return false;
}

}  // namespace

int SqliteResultCode(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

SqliteFault SqliteFaultOf(const QSqlError& error) {
    switch (SqliteResultCode(error)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqliteFault::Locked;
    case SQLITE_NOTADB: return SqliteFault::NotADatabase;
    case SQLITE_CORRUPT: return SqliteFault::Corrupt;
    case SQLITE_TOOBIG: return SqliteFault::TooBig;  // past kLongestValueBytes
    default: return SqliteFault::Other;
    }
}

bool IsCorruption(const QSqlError& error) {
    const int code = SqliteResultCode(error);
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

bool IsLocked(const QSqlError& error) {
    const int code = SqliteResultCode(error);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool MayPassLater(const QSqlError& error) {
    const int code = SqliteResultCode(error);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_NOMEM;
}

QString SymbolicLinkAmong(const QString& path) {
#ifndef Q_OS_WIN
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        struct stat info {};
        if (::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISLNK(info.st_mode)) return file;
    }
#else
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        if (QFileInfo(file).isSymLink()) return file;
    }
#endif
    return QString();
}

bool CreateJournalFile(const QString& path, unsigned mode, long group, QString* problem) {
#ifndef Q_OS_WIN
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST) return true;
        *problem = NotCreatedText(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The mode exactly, whatever the umask; the group when the folder has
    // not given it already (a pupil may give a file only a group of theirs).
    if (group >= 0) (void)!::fchown(fd, uid_t(-1), gid_t(group));
    (void)!::fchmod(fd, mode_t(mode & 07777));
    ::close(fd);
#else
    Q_UNUSED(mode);
    Q_UNUSED(group);
    QFile created(path);
    if (!created.exists() && !created.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !created.exists()) {
        *problem = NotCreatedText(path, created.errorString());
        return false;
    }
#endif
    return true;
}

bool ForeignObjects(QSqlDatabase db, QStringList* found, QSqlError* error) {
    return Foreign(db, Words::Russian, found, error);
}

bool OpenSqlite(const QString& name, const QString& path, QString* problem, QSqlError* error, int busyMs) {
    if (OpenSqliteConnection(name, path, problem, error, busyMs)) return true;
    CloseDatabase(name);
    return false;
}

bool OpenSqliteScratch(const QString& name, const QString& path, QString* problem) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            *problem = NotOpenedText(path, Cause(db.lastError()));
        } else if (Harden(db, problem)) {
            QSqlQuery pragma(db);
            if (pragma.exec(QStringLiteral("PRAGMA journal_mode=OFF")) && pragma.exec(QStringLiteral("PRAGMA synchronous=OFF")))
                return true;
            *problem = NotOpenedText(path, Cause(pragma.lastError()));
        }
    }
    CloseDatabase(name);
    return false;
}

bool OpenSqliteForReading(const QString& name, const QString& path, ReadFailure* failure, int busyMs) {
    // Qt's SQLite driver would create a missing file.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        failure->kind = info.exists() ? ReadFailure::Kind::NotAFile : ReadFailure::Kind::Missing;
        failure->error = QSqlError();
        failure->problem = info.exists() ? QStringLiteral("журнал %1 — не файл").arg(path)
                                         : QStringLiteral("журнала %1 нет").arg(path);
        return false;
    }
    bool cannotShare = false;
    bool opened = OpenReadOnly(name, path, /*asItIs=*/false, busyMs, &failure->error, &cannotShare);
    if (!opened) {
        CloseDatabase(name);
        if (cannotShare) opened = OpenReadOnly(name, path, /*asItIs=*/true, busyMs, &failure->error, &cannotShare);
    }
    if (!opened) {
        CloseDatabase(name);
        failure->kind = ReadFailure::Kind::Unreadable;
        failure->problem = NotReadText(path, Cause(failure->error));
        return false;
    }
    if (CheckTables(name, path, failure)) return true;
    CloseDatabase(name);
    return false;
}

bool OpenSqliteForErasing(const QString& name, const QString& path, ReadFailure* failure, int busyMs) {
    if (!OpenSqliteForReading(name, path, failure, busyMs)) return false;
    // The journal is known to be there and readable; the same file again,
    // for writing.
    CloseDatabase(name);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
        QString problem;
        if (db.open() && Harden(db, &problem) && CheckTables(name, path, failure)) return true;
        if (failure->kind != ReadFailure::Kind::NotAJournal && failure->kind != ReadFailure::Kind::Foreign) {
            failure->kind = ReadFailure::Kind::Unreadable;
            failure->error = db.lastError().isValid() ? db.lastError()
                                                      : QSqlError(problem, problem, QSqlError::ConnectionError);
            failure->problem = QStringLiteral("журнал %1 не открывается для записи — проверьте права на файл (%2)")
                                   .arg(path, Cause(failure->error));
        }
    }
    CloseDatabase(name);
    return false;
}

}  // namespace journal
