// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/check.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QUuid>
#include <QVariant>

#include <limits>

#include "journal/advice.h"
#include "journal/connection.h"
#include "journal/postgres.h"
#include "journal/schema.h"
#include "journal/sender.h"
#include "journal/sqlite.h"
#include "journal/settings.h"
#include "journal/store.h"

namespace journal {

namespace {

// Tries out the journal's settings and reports what it finds line by line through a callback, each
// line with a depth, a fault flag and a text. CheckSettings leads: it describes both settings
// files, reads them merged, then tries the local journal and, if the backend asks for it, the
// server. Trial writes happen inside transactions that are rolled back. Each database is opened
// under its own connection name and closed after the handles to it have gone out of scope. On the
// server one ServerWatch is armed before a step, asked whether it cut the step, and disarmed.
const QString kLocalName = QStringLiteral("school-quiz-check-local");
// Reading has a name of its own because CountRuns opens the journal anew after the write trial,
// through a different function.
const QString kReadName = QStringLiteral("school-quiz-check-read");
const QString kServerName = QStringLiteral("school-quiz-check-server");

// Gives the callback's three arguments readable names. A heading has depth 0 and is no fault;
// facts and faults start at depth 1, and details of a settings file use 2.
class Lines {
public:
    explicit Lines(const CheckSay& say) : say_(say) {}
    void Heading(const QString& text) { say_({0, false, text}); }
    void Fact(const QString& text, int depth = 1) { say_({depth, false, text}); }
    void Fault(const QString& text, int depth = 1) { say_({depth, true, text}); }

private:
    // A reference, not a copy: the callback must outlive this object, as it does in CheckSettings,
    // where both last for the one call.
    const CheckSay& say_;
};

// The text of a setting as the program reads it (a value with commas reads
// as a list in the INI form).
QString Text(const QVariant& value) {
    // A path written as a,b arrives as the list "a", "b" and is joined to "a,b" again; toString()
    // on a list would give an empty string.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// One settings file: whether it is there and the journal's keys it sets.
void DescribeFile(Lines& lines, const QString& file) {
    const QFileInfo info(file);
    // A missing file is a plain fact, since settings may come from the other file; one that exists
    // but cannot be read is a fault, because its keys silently have no effect.
    if (!info.exists()) {
        lines.Fact(file + QStringLiteral(" — файла нет"));
        return;
    }
    if (!info.isFile() || !info.isReadable()) {
        lines.Fault(file + QStringLiteral(" — файл не читается: программа его не видит"));
        return;
    }
    QSettings settings(file, QSettings::IniFormat);
    // A format error does not end the description: the keys that were read are still listed below.
    if (settings.status() != QSettings::NoError)
        lines.Fault(file + QStringLiteral(" — не по правилам INI: программа читает из него не всё"));
    const QStringList unknown = UnknownSettings(file);
    settings.beginGroup(QStringLiteral("journal"));
    const QStringList keys = settings.childKeys();
    if (keys.isEmpty())
        lines.Fact(file + QStringLiteral(" — прочитан, раздела [journal] с ключами в нём нет"));
    else
        lines.Fact(file + QStringLiteral(" — прочитан, раздел [journal]:"));
    // Unknown keys are said once, below, with the nearest known name.
    for (const QString& key : keys) {
        // Values are shown for chosen keys alone. backend and path are printed as read, connection
        // goes through DescribeConnection because it can hold a password, and any other key gets
        // no line from this loop.
        const QString value = Text(settings.value(key));
        if (key == QLatin1String("backend") || key == QLatin1String("path")) {
            lines.Fact(key + QLatin1Char('=') + value, 2);
        } else if (key == QLatin1String("connection")) {
            QString description;
            if (value.trimmed().isEmpty())
                lines.Fact(QStringLiteral("connection= (пусто)"), 2);
            else if (DescribeConnection(value, &description))
                lines.Fact(QStringLiteral("connection=") + description, 2);
            else
                lines.Fault(QStringLiteral("connection — строка подключения не по правилам libpq (не показана: в ней "
                                           "может быть пароль)"),
                            2);
        }
    }
    // The group has to be closed first: inside it the next key would be looked up as
    // journal/pupils/roster.
    settings.endGroup();
    const QString roster = Text(settings.value(QStringLiteral("pupils/roster")));
    if (!roster.isEmpty()) lines.Fact(QStringLiteral("[pupils] roster=") + roster, 2);
    // Only names: the value of a mistyped key may be a password.
    for (const QString& line : unknown) lines.Fault(line, 2);
}

// The nearest folder of `path` that exists, or the first thing on the way
// that is no folder.
QFileInfo NearestExisting(const QString& path) {
    // Starts at the file's folder. With only /srv there, /srv/a/b/j.sqlite leads through /srv/a/b
    // and /srv/a to /srv. The result may be a plain file, or a root that does not exist, so the
    // caller still asks isDir().
    QFileInfo info(QFileInfo(path).absolutePath());
    while (!info.exists() && !info.isRoot()) {
        const QString parent = info.absolutePath();
        // Stops when going up no longer changes the path, which would otherwise loop forever.
        if (parent == info.absoluteFilePath()) break;
        info = QFileInfo(parent);
    }
    return info;
}

// Whether a file can be made in `folder`: tried with a file that is
// removed at once.
bool CanCreateIn(const QString& folder) {
    // The X's are replaced by a unique name, so no existing file is touched, and the destructor
    // removes the probe when the function returns. A real attempt also notices a read-only disk,
    // which permission bits do not show.
    QTemporaryFile probe(folder + QStringLiteral("/.school-quiz-check-XXXXXX"));
    return probe.open();
}

// The name is bound, not pasted into the statement. A query that fails reads as "no such table",
// so callers cannot tell the two apart.
bool HasTable(QSqlDatabase& db, const QString& table) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    query.addBindValue(table);
    return query.exec() && query.next() && query.value(0).toInt() > 0;
}

// What is in the journal: its runs, and those that wait for the server.
void CountRuns(Lines& lines, const QString& path, bool server) {
    ReadFailure failure;
    if (!OpenSqliteForReading(kReadName, path, &failure)) {
        // The order matters: damage and foreign content are told first, as the program will set
        // such a journal aside. A lock is a passing state and so a fact, not a fault; whatever is
        // left is reported in the opener's own words.
        if (IsCorruption(failure.error))
            lines.Fault(QStringLiteral("журнал повреждён или это не журнал (%1): при следующем запуске программа "
                                       "переименует его, например в journal-aside-…sqlite, и начнёт новый")
                            .arg(Cause(failure.error)));
        else if (failure.kind == ReadFailure::Kind::Foreign)
            lines.Fault(QStringLiteral("в журнале есть то, чего программа не создаёт (%1): при следующем запуске "
                                       "программа переименует его и начнёт новый")
                            .arg(failure.detail));
        else if (IsLocked(failure.error))
            lines.Fact(QStringLiteral("журнал сейчас занят другой программой: попытки не сосчитаны"));
        else
            lines.Fault(failure.problem);
        return;
    }
    {
        // The false keeps Qt from opening the connection again. The inner block ends the life of
        // this handle and its queries before CloseDatabase, since Qt warns about removing a
        // connection still in use.
        QSqlDatabase db = QSqlDatabase::database(kReadName, false);
        QSqlQuery version(db);
        // A version equal to or below the program's goes on to the counting; a higher one ends it,
        // as its tables may mean something else.
        if (version.exec(QStringLiteral("PRAGMA user_version")) && version.next() &&
            version.value(0).toInt() > kLocalSchemaVersion) {
            lines.Fault(QStringLiteral("журнал записан более новой версией программы: при следующем запуске "
                                       "программа переименует его и начнёт новый"));
        } else if (!HasTable(db, QStringLiteral("runs"))) {
            lines.Fact(QStringLiteral("попыток в журнале: 0 (таблиц ещё нет)"));
        } else {
            QSqlQuery count(db);
            if (!count.exec(QStringLiteral("SELECT count(*) FROM runs")) || !count.next()) {
                lines.Fault(QStringLiteral("попытки не сосчитаны: ") + Cause(count.lastError()));
            } else {
                const qlonglong runs = count.value(0).toLongLong();
                lines.Fact(QStringLiteral("попыток в журнале: %1").arg(runs));
                if (server) {
                    // Without a table of deliveries nothing is recorded as delivered, so all runs
                    // wait: 12 runs and no such table give 12. With the table, the number of
                    // undelivered runs replaces this value.
                    qlonglong waiting = runs;
                    if (HasTable(db, QStringLiteral("delivered"))) {
                        std::vector<StoredRun> undelivered;
                        QString problem;
                        // The largest int serves as "no limit", so that the count is the full one.
                        // On failure -1 marks the number as unknown and suppresses the line below.
                        if (Undelivered(db, std::numeric_limits<int>::max(), &undelivered, &problem))
                            waiting = qlonglong(undelivered.size());
                        else
                            waiting = -1, lines.Fault(QStringLiteral("не сосчитано, сколько ждёт отправки: ") + problem);
                    }
                    if (waiting >= 0) lines.Fact(QStringLiteral("из них ждут отправки на сервер: %1").arg(waiting));
                    std::vector<RefusedRun> refused;
                    QString problem;
                    // The cause shown is that of the last entry alone; the test for an empty list
                    // comes first because back() needs an element. If the list cannot be read, no
                    // line is written.
                    if (RefusedRuns(db, &refused, &problem) && !refused.empty())
                        lines.Fault(
                            QStringLiteral("сервер не принял попыток: %1 (%2)").arg(refused.size()).arg(refused.back().cause));
                }
            }
        }
    }
    CloseDatabase(kReadName);
}

// Three cases in turn: a folder in the file's place, no file, and a file to try. The first two
// return before any database is opened.
void CheckLocal(Lines& lines, const Settings& settings) {
    const QString& path = settings.path;
    lines.Heading(QStringLiteral("Локальный журнал: ") + path);
    const QFileInfo info(path);
    if (info.isDir()) {
        lines.Fault(
            QStringLiteral("на месте файла журнала — папка: попытки не сохраняются; уберите папку или укажите другой path="));
        return;
    }
    // A file behind a folder this account may not enter also looks missing, so ClosedFolder is
    // asked before the file is called absent. Then come a non-folder in the way and a folder that
    // takes no new file.
    if (!info.exists()) {
        const QFileInfo folder = NearestExisting(path);
        const QString closed = ClosedFolder(path);
        if (!closed.isEmpty())
            lines.Fault(QStringLiteral("журнал не открыть: ") + ClosedFolderText(closed));
        else if (!folder.isDir())
            lines.Fault(QStringLiteral("файла нет, и создать его нельзя: %1 — не папка").arg(folder.absoluteFilePath()));
        else if (!CanCreateIn(folder.absoluteFilePath()))
            lines.Fault(
                QStringLiteral("файла нет, и создать его нельзя: нет права записи в папку %1").arg(folder.absoluteFilePath()));
        else
            lines.Fact(
                QStringLiteral("файла ещё нет: программа создаст его, как только откроется окно регистрации; запись: можно"));
        return;
    }
    // A real write, undone: the lock a run takes when it is kept.
    QString problem;
    QSqlError error;
    bool writable = false;
    bool locked = false;
    if (OpenSqlite(kLocalName, path, &problem, &error)) {
        {
            QSqlDatabase db = QSqlDatabase::database(kLocalName, false);
            QSqlQuery begin(db);
            // IMMEDIATE asks for the write lock at once; a plain BEGIN would wait until the first
            // write and succeed even on a journal that cannot be written.
            if (begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                writable = true;
                // Gives the lock back straight away, so a running test is held up as briefly as
                // possible.
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            } else {
                // A lock held by another program is kept apart from a real refusal: the first is
                // reported as a fact, the second as a fault with its cause.
                locked = IsLocked(begin.lastError());
                problem = Cause(begin.lastError());
            }
        }
        CloseDatabase(kLocalName);
    } else {
        locked = IsLocked(error);
    }
    if (writable)
        lines.Fact(QStringLiteral("запись: можно"));
    else if (locked)
        lines.Fact(QStringLiteral("запись: файл сейчас занят другой программой (идёт тест?); попытка будет "
                                  "записана, когда он освободится"));
    else
        lines.Fault(QStringLiteral("запись: нельзя — ") + problem);
    // Runs even when writing failed, since a journal that cannot be written may still be readable.
    // The flag adds the lines about waiting and refused runs, which mean something only with a
    // server.
    CountRuns(lines, path, settings.backend == Backend::PostgreSql);
}

// A complete run, so that the trial insert goes the same way as a pupil's: 20 answers numbered 1
// to 20, in step with the right count of 20.
StoredRun TrialRun() {
    StoredRun trial;
    trial.run.firstName = "Проверка";
    trial.run.surname = "настроек";
    trial.run.className = "—";
    trial.run.rightCount = 20;
    trial.run.grade = 5;
    for (int k = 1; k <= 20; ++k) trial.run.answers.push_back({k, 1, 1, 1, "1", 1, 1000});
    // Taken once, so that the UTC time and the offset below describe the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // A fresh random id keeps the trial from clashing with a run already on the server.
    trial.stamp.runId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    trial.stamp.finishedUtc = now.toUTC().toString(Qt::ISODateWithMs).toStdString();
    // Seconds to minutes: three hours east of UTC is 10800 / 60 = 180, and west of it the number
    // is negative.
    trial.stamp.utcOffsetMinutes = now.offsetFromUtc() / 60;
    trial.stamp.programVersion = SCHOOL_QUIZ_VERSION;
    trial.stamp.hostName = QSysInfo::machineHostName().toStdString();
    return trial;
}

// A statement on the server under the watch: false, with the line's
// words, when it failed or the server did not answer within its bound.
bool Watched(ServerWatch& watch, QSqlQuery& query, const QString& statement, QString* why) {
    watch.ArmForStatement();
    // A SELECT must also yield a first row, and the query is left standing on it, so callers read
    // value(0) directly. Other statements, such as CREATE TABLE, pass on exec() alone.
    const bool ok = query.exec(statement) && (!query.isSelect() || query.next());
    const bool cut = watch.Cut();
    watch.Disarm();
    // The cut is looked at first: a statement that was cut normally fails as well, and its error
    // would speak of a lost connection instead of the missing answer.
    if (cut)
        *why = NoAnswerText(watch.StatementBound());
    else if (!ok)
        *why = Advice(query.lastError());
    return ok && !cut;
}

// What a server made from an older schema file lacks, and what its owner
// runs to give it: the runs still go, without it.
void CheckServerTables(Lines& lines, ServerWatch& watch, QSqlDatabase& db, ServerTables* tables) {
    QString why;
    watch.ArmForStatement();
    // Not sent through Watched, because ReadServerTables runs its own queries; the same arm, ask,
    // disarm order is kept by hand around it.
    const bool read = ReadServerTables(db, tables, &why);
    const bool cut = watch.Cut();
    watch.Disarm();
    // After a failure anything half filled in is thrown away, and the trial insert goes on with
    // the default ServerTables.
    if (!read || cut) {
        *tables = ServerTables();
        lines.Fault(QStringLiteral("столбцы таблиц журнала не проверены: ") +
                    (cut ? NoAnswerText(watch.StatementBound()) : why));
        return;
    }
    const QString fix = QStringLiteral(" — владелец базы выполняет journal-schema.sql и server-setup.sql этой "
                                       "версии (psql -f /usr/share/school-quiz-teacher/journal-schema.sql, затем "
                                       "-f /usr/share/school-quiz-teacher/server-setup.sql)");
    // A missing column or table is a fault but does not stop the check: CheckServer then makes the
    // trial insert without answer times.
    if (!tables->answerTimes)
        lines.Fault(QStringLiteral("на сервере нет столбца answers.answer_ms: попытки отправляются без времени "
                                   "ответов") +
                    fix);
    if (!tables->practice)
        lines.Fault(QStringLiteral("на сервере нет таблиц practice_sessions и practice_answers: упражнения хранятся "
                                   "только на этом компьютере") +
                    fix);
}

// Whether this account may read its pupils' answers through pupil_facts:
// without it the practice does with what each computer holds, said in a
// line that is no fault.
void CheckPupilFacts(Lines& lines, ServerWatch& watch, QSqlDatabase& db) {
    QString why;
    QSqlQuery facts(db);
    // The statement answers 0 for no such function, 1 for one this account may not execute and 2
    // for one it may. to_regprocedure gives NULL instead of an error for an unknown function, and
    // the NULL case is tested first.
    if (!Watched(watch, facts,
                 QStringLiteral("SELECT CASE WHEN to_regprocedure('pupil_facts(text, text, text)') IS NULL THEN 0"
                                " WHEN has_function_privilege(to_regprocedure('pupil_facts(text, text, text)'),"
                                " 'EXECUTE') THEN 2 ELSE 1 END"),
                 &why)) {
        lines.Fault(QStringLiteral("функция pupil_facts не проверена: ") + why);
        return;
    }
    const int state = facts.value(0).toInt();
    facts.finish();
    const QString alone = QStringLiteral(": упражнения опираются только на ответы, сохранённые на этом компьютере");
    if (state == 2)
        lines.Fact(QStringLiteral("функция pupil_facts: есть — упражнения видят ответы ученика со всех компьютеров школы"));
    else if (state == 1)
        lines.Fact(QStringLiteral("функция pupil_facts этой учётной записи не разрешена (отключена владельцем базы)") + alone);
    else
        lines.Fact(QStringLiteral("функции pupil_facts на сервере нет") + alone +
                   QStringLiteral(" (со всех компьютеров — когда владелец базы выполнит server-setup.sql этой версии)"));
}

// The tables, made in the transaction when they are missing and the
// account may: false with a line when they cannot be.
bool CheckTables(Lines& lines, ServerWatch& watch, QSqlDatabase& db, ServerTables* tables) {
    QString why;
    QSqlQuery exists(db);
    // to_regclass gives NULL for a missing table where a plain SELECT from it would fail, and in
    // PostgreSQL a failed statement spoils the rest of the transaction. Both tables must be there;
    // with one of them missing the schema's statements are tried.
    if (!Watched(watch, exists,
                 QStringLiteral("SELECT to_regclass('runs') IS NOT NULL AND to_regclass('answers') IS NOT NULL"), &why)) {
        lines.Fault(QStringLiteral("таблицы журнала не проверены: ") + why);
        return false;
    }
    const bool there = exists.value(0).toBool();
    exists.finish();
    if (there) {
        lines.Fact(QStringLiteral("таблицы журнала: есть"));
        CheckServerTables(lines, watch, db, tables);
        return true;
    }
    // These run inside the transaction CheckServer began. PostgreSQL undoes CREATE TABLE on
    // rollback too, so the trial leaves no tables behind. The first refusal ends the attempt.
    for (const QString& statement : SchemaStatements()) {
        QSqlQuery create(db);
        if (!Watched(watch, create, statement, &why)) {
            lines.Fault(QStringLiteral("таблиц журнала нет, и эта учётная запись не может их создать: ") +
                        AdviceText(ServerTrouble::NoTables) + QStringLiteral(" (") + why + QLatin1Char(')'));
            return false;
        }
    }
    lines.Fact(QStringLiteral("таблиц журнала нет: учётная запись может их создать, программа создаст их сама"));
    // Tables made from this program's own statements are taken to have both parts, so they are not
    // asked about again.
    tables->answerTimes = true;
    tables->practice = true;
    return true;
}

// An empty connection string and one libpq cannot parse are reported before anything is sent over
// the network. After that each stage needs the one before: connection, transaction, tables, trial
// insert, rollback, and last the function check.
void CheckServer(Lines& lines, const Settings& settings) {
    if (settings.connection.trimmed().isEmpty()) {
        lines.Heading(QStringLiteral("Сервер"));
        lines.Fault(QStringLiteral("backend=postgresql, но строки подключения (connection) нет: попытки остаются "
                                   "только в локальном журнале — задайте connection= в разделе [journal]"));
        return;
    }
    QString description;
    if (!DescribeConnection(settings.connection, &description)) {
        lines.Heading(QStringLiteral("Сервер"));
        lines.Fault(MalformedConnectionText() + QStringLiteral("; попытки остаются только в локальном журнале"));
        return;
    }
    // A string that parses may still describe nothing, in which case libpq's defaults apply and
    // the heading says so.
    lines.Heading(QStringLiteral("Сервер: ") + (description.isEmpty() ? QStringLiteral("(по умолчанию libpq)") : description));
    // Every wait bounded as in the pupils' program: the same statement
    // timeout, the same watch.
    const QuietServerWarnings quiet;
    // Declared outside the block of the database handle, so it outlives each step that uses it,
    // and handed to OpenPostgres so that connecting is watched too.
    ServerWatch watch;
    QString problem;
    if (!OpenPostgres(kServerName, settings.connection, &problem, kStatementTimeoutMs, &watch)) {
        lines.Fault(QStringLiteral("подключение: нет — ") + problem);
        return;
    }
    lines.Fact(QStringLiteral("подключение: есть"));
    {
        QSqlDatabase db = QSqlDatabase::database(kServerName, false);
        watch.ArmForStatement();
        const bool begun = db.transaction();
        const bool cut = watch.Cut();
        watch.Disarm();
        // A cut counts as failure even if the call reported success.
        if (!begun || cut) {
            lines.Fault(QStringLiteral("транзакция не начата: ") +
                        (cut ? NoAnswerText(watch.StatementBound()) : Advice(db.lastError())));
        } else {
            ServerTables tables;
            // When the tables cannot be had the insert is skipped, but the rollback below still
            // runs, because the transaction is open either way.
            if (CheckTables(lines, watch, db, &tables)) {
                QSqlError error;
                // One arming covers the whole trial insert.
                watch.ArmForStatement();
                const bool inserted = InsertRunInTransaction(db, TrialRun(), &problem, &error,
                                                             tables.answerTimes ? AnswerTimes::Kept : AnswerTimes::Left);
                const bool insertCut = watch.Cut();
                watch.Disarm();
                // On failure the reason is chosen in this order: the watch's cut, then advice for
                // a valid SQL error, then the plain problem text when no SQL error was set.
                if (inserted && !insertCut)
                    lines.Fact(QStringLiteral("добавление попыток: можно (проверено в транзакции, которая отменена: "
                                              "на сервере ничего не осталось)"));
                else
                    lines.Fault(QStringLiteral("добавление попыток: нельзя — ") + (insertCut
                                                                                       ? NoAnswerText(watch.StatementBound())
                                                                                   : error.isValid() ? Advice(error)
                                                                                                     : problem));
            }
            // Undoes the trial run and any tables made for it, whether or not the insert
            // succeeded.
            watch.ArmForStatement();
            const bool rolledBack = db.rollback();
            const bool rollbackCut = watch.Cut();
            watch.Disarm();
            // A rollback that was cut gets no line: once the connection is gone the server drops
            // the unfinished transaction by itself.
            if (!rolledBack && !rollbackCut) lines.Fault(QStringLiteral("проверка не отменена: ") + Advice(db.lastError()));
            // Once the trial is undone: a refused insert leaves no
            // statement to the transaction.
            if (rolledBack && !rollbackCut) CheckPupilFacts(lines, watch, db);
        }
    }
    // Makes sure nothing is armed while the connection is closed, whichever branch was taken.
    watch.Disarm();
    CloseDatabase(kServerName);
}

}  // namespace

// Describes each file alone first, then the settings in force after merging, so a reader can see
// which file a value came from. The callback is called during this call, in the order the lines
// are to be shown.
void CheckSettings(const QString& systemFile, const QString& userFile, const CheckSay& say) {
    Lines lines(say);
    lines.Heading(QStringLiteral("Файлы настроек (ключ из файла пользователя важнее ключа администратора):"));
    DescribeFile(lines, systemFile);
    DescribeFile(lines, userFile);

    const Settings settings = ReadSettings(systemFile, userFile);
    lines.Heading(QStringLiteral("Журнал:"));
    // Each problem of the settings on a line of its own: an unknown
    // backend, a threshold that is not a number of seconds.
    if (!settings.problem.isEmpty())
        for (const QString& problem : settings.problem.split(QStringLiteral("; "))) lines.Fault(problem);
    // Off returns at once, so with the journal switched off neither the local file nor the server
    // is touched. The other two go on to the trials below.
    switch (settings.backend) {
    case Backend::Off: lines.Fact(QStringLiteral("backend=off: журнал выключен, попытки не сохраняются")); return;
    case Backend::Sqlite:
        lines.Fact(QStringLiteral("попытки хранятся в локальном журнале этого компьютера, сервера нет"));
        break;
    case Backend::PostgreSql:
        lines.Fact(QStringLiteral("попытки хранятся в локальном журнале и отправляются на сервер"));
        break;
    }
    // The local journal is tried with a server backend as well, since runs are kept there first
    // and sent from there.
    CheckLocal(lines, settings);
    if (settings.backend == Backend::PostgreSql) CheckServer(lines, settings);
}

}  // namespace journal
