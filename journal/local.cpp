// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/local.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "journal/advice.h"
#include "journal/connection.h"
#include "journal/schema.h"
#include "journal/sqlite.h"

namespace journal {

namespace {

// A damaged journal is set aside on its own; any other failure is the
// administrator's to mend.
QString UnreadableText(const QString& path, const QSqlError& error) {
    if (IsCorruption(error)) return QStringLiteral("журнал %1 повреждён (%2)").arg(path, Cause(error));
    return QStringLiteral("журнал %1 не читается — проверьте права на файл и место на диске (%2)").arg(path, Cause(error));
}

enum class Verdict { Ready, Corrupt, Newer, Foreign, Link, Locked, Failed };

Verdict Of(const QSqlError& error) {
    return IsCorruption(error) ? Verdict::Corrupt : IsLocked(error) ? Verdict::Locked : Verdict::Failed;
}

Verdict Check(const QString& name, const QString& path, int busyMs, QString* problem) {
    const QString link = SymbolicLinkAmong(path);
    if (!link.isEmpty()) {
        *problem = QStringLiteral("%1 — символическая ссылка, а журнал по ссылкам не открывается").arg(link);
        return Verdict::Link;
    }
    QSqlError error;
    if (!OpenSqlite(name, path, problem, &error, busyMs)) return Of(error);
    QSqlDatabase db = QSqlDatabase::database(name, false);
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        *problem = UnreadableText(path, version.lastError());
        return Of(version.lastError());
    }
    const int found = version.value(0).toInt();
    version.finish();
    // The header can be sound over a damaged table of tables.
    QSqlQuery tables(db);
    if (!tables.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !tables.next()) {
        *problem = UnreadableText(path, tables.lastError());
        return Of(tables.lastError());
    }
    tables.finish();
    if (found > kLocalSchemaVersion) {
        *problem = QStringLiteral("журнал %1 записан более новой программой (таблицы версии %2)").arg(path).arg(found);
        return Verdict::Newer;
    }
    // Anyone who may write a shared journal may have added triggers or
    // views to it, or redefined its tables under their names; none of it is
    // used, and the journal goes aside.
    QStringList foreign;
    if (!ForeignObjects(db, &foreign, &error)) {
        *problem = UnreadableText(path, error);
        return Of(error);
    }
    if (!foreign.isEmpty()) {
        *problem = QStringLiteral("в журнале %1 есть то, чего программа не создавала (%2)")
                       .arg(path, foreign.join(QStringLiteral(", ")));
        return Verdict::Foreign;
    }
    if (found < kLocalSchemaVersion && !CreateTables(db, Place::Local, problem, &error)) {
        *problem =
            QStringLiteral("таблицы журнала %1 не обновлены — проверьте права на файл и место на диске (%2)").arg(path, *problem);
        return Of(error);
    }
    return Verdict::Ready;
}

}  // namespace

namespace {

// Whether `file` is there, a symbolic link counting as itself.
bool Present(const QString& file) {
    const QFileInfo info(file);
    return info.exists() || info.isSymLink();
}

}  // namespace

QString SetAside(const QString& path) {
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("sqlite") : info.suffix();
    const char* const parts[] = {"", "-wal", "-shm", "-journal"};
    QString target;
    for (int n = 1;; ++n) {
        target = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-aside-") + stamp +
                 (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QLatin1Char('.') + suffix;
        bool free = true;
        for (const char* part : parts) free = free && !Present(target + QLatin1String(part));
        if (free) break;
    }
    // The log belongs to its database: it goes along, so the old runs stay
    // readable.  A symbolic link is renamed as a link: what it points to is
    // never touched.
    bool moved = false;
    for (const char* part : parts) {
        const QString from = path + QLatin1String(part);
        if (!Present(from)) continue;
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target + QLatin1String(part)).constData()) != 0)
            return QString();
        moved = true;
    }
    return moved ? target : QString();
}

QString ReplaceJournal(const QString& path, QString* problem) {
    // The new journal gets the mode and group of the one it replaces: in a
    // journal shared by a class, every pupil of the group must open it.
    unsigned mode = 0600;
    long group = -1;
#ifndef Q_OS_WIN
    struct stat old {};
    if (::lstat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 0777;
        group = long(old.st_gid);
    }
#endif
    const QString aside = SetAside(path);
    if (aside.isEmpty()) return aside;
    QString created;
    if (!CreateJournalFile(path, mode, group, &created)) *problem += QStringLiteral("; ") + created;
    return aside;
}

bool OpenLocalJournal(const QString& name, const QString& path, int busyMs, QString* problem, QString* report, bool* locked) {
    if (locked) *locked = false;
    const Verdict verdict = Check(name, path, busyMs, problem);
    if (verdict == Verdict::Ready) return true;
    CloseDatabase(name);
    if (locked) *locked = verdict == Verdict::Locked;
    if (verdict == Verdict::Failed || verdict == Verdict::Locked) return false;
    const QString aside = ReplaceJournal(path, problem);
    if (aside.isEmpty()) {
        *problem = CannotSetAsideText(*problem);
        return false;
    }
    *report = SetAsideText(*problem, aside);
    if (Check(name, path, busyMs, problem) == Verdict::Ready) return true;
    CloseDatabase(name);
    return false;
}

}  // namespace journal
