#include "local.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "database.h"

namespace journal {

namespace {

enum class Verdict { Ready, Corrupt, Newer, Locked, Failed };

Verdict Of(const QSqlError& error) {
    return IsCorruption(error) ? Verdict::Corrupt : IsLocked(error) ? Verdict::Locked : Verdict::Failed;
}

Verdict Check(const QString& name, const QString& path, int busyMs, QString* problem) {
    QSqlError error;
    if (!OpenSqlite(name, path, problem, &error, busyMs)) return Of(error);
    QSqlDatabase db = QSqlDatabase::database(name, false);
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        *problem = path + QStringLiteral(": ") + Cause(version.lastError());
        return Of(version.lastError());
    }
    const int found = version.value(0).toInt();
    version.finish();
    // The header can be sound over a damaged table of tables.
    QSqlQuery tables(db);
    if (!tables.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !tables.next()) {
        *problem = path + QStringLiteral(": ") + Cause(tables.lastError());
        return Of(tables.lastError());
    }
    tables.finish();
    if (found > kLocalSchemaVersion) {
        *problem = QStringLiteral("%1 was written by a newer program (tables of version %2)").arg(path).arg(found);
        return Verdict::Newer;
    }
    if (found < kLocalSchemaVersion && !CreateTables(db, Place::Local, problem, &error)) {
        *problem = path + QStringLiteral(": ") + *problem;
        return Of(error);
    }
    return Verdict::Ready;
}

}  // namespace

QString SetAside(const QString& path) {
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("sqlite") : info.suffix();
    QString target;
    for (int n = 1;; ++n) {
        target = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-aside-") + stamp +
                 (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QLatin1Char('.') + suffix;
        if (!QFileInfo::exists(target) && !QFileInfo::exists(target + QStringLiteral("-wal"))) break;
    }
    if (!QFile::rename(path, target)) return QString();
    // The log belongs to its database: it goes along, so the old runs stay
    // readable.
    for (const char* log : {"-wal", "-shm"}) {
        const QString from = path + QLatin1String(log);
        if (QFileInfo::exists(from)) QFile::rename(from, target + QLatin1String(log));
    }
    return target;
}

bool OpenLocalJournal(const QString& name, const QString& path, int busyMs, QString* problem, QString* report,
                      bool* locked) {
    if (locked) *locked = false;
    const Verdict verdict = Check(name, path, busyMs, problem);
    if (verdict == Verdict::Ready) return true;
    CloseDatabase(name);
    if (locked) *locked = verdict == Verdict::Locked;
    if (verdict == Verdict::Failed || verdict == Verdict::Locked) return false;
    const QString aside = SetAside(path);
    if (aside.isEmpty()) {
        *problem += QStringLiteral("; it cannot be renamed aside");
        return false;
    }
    *report = *problem + QStringLiteral(": renamed to ") + aside + QStringLiteral(", a new journal started");
    if (Check(name, path, busyMs, problem) == Verdict::Ready) return true;
    CloseDatabase(name);
    return false;
}

}  // namespace journal
