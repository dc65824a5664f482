// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/sender.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "journal/advice.h"
#include "journal/connection.h"
#include "journal/schema.h"
#include "journal/sqlite.h"
#include "journal/practice_store.h"
#include "journal/store.h"
#include "journal/texts.h"

namespace journal {

namespace {

std::mutex gSeamMutex;
std::function<bool()> gAfterServerCommit;

std::function<std::chrono::steady_clock::time_point()> gRetryClock;

std::chrono::steady_clock::time_point RetryNow() {
    std::function<std::chrono::steady_clock::time_point()> clock;
    {
        std::lock_guard<std::mutex> lock(gSeamMutex);
        clock = gRetryClock;
    }
    return clock ? clock() : std::chrono::steady_clock::now();
}

bool AfterServerCommit() {
    std::function<bool()> seam;
    {
        std::lock_guard<std::mutex> lock(gSeamMutex);
        seam = gAfterServerCommit;
    }
    return !seam || seam();
}

// A pass that finds the server down comes again after this, unless a run
// or a start asks sooner.
constexpr auto kRetryAfter = std::chrono::seconds(60);
constexpr int kBatch = 50;
// How long the end of the program waits for runs still being delivered,
// beyond the run being sent.
constexpr auto kStopGrace = std::chrono::seconds(3);

// A practice session begun longer ago than this and never ended was cut off
// (one lasts about ten minutes): it goes as it is.
constexpr qint64 kPracticeCutOffSeconds = 2 * 60 * 60;

std::string CutOffBefore() {
    return QDateTime::currentDateTimeUtc().addSecs(-kPracticeCutOffSeconds).toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace

Sender::Sender(QString localPath, QString connection, std::function<void(const QString&)> report)
    : localPath_(std::move(localPath)), connection_(std::move(connection)), report_(std::move(report)), worker_(kStopGrace) {}

Sender::~Sender() { Stop(); }

void Sender::SetAfterServerCommit(std::function<bool()> seam) {
    std::lock_guard<std::mutex> lock(gSeamMutex);
    gAfterServerCommit = std::move(seam);
}

void Sender::SetRetryClock(std::function<std::chrono::steady_clock::time_point()> clock) {
    std::lock_guard<std::mutex> lock(gSeamMutex);
    gRetryClock = std::move(clock);
}

void Sender::Start() {
    worker_.Start([this] { Loop(); }, [this] { kicks_ = 1; });
}

void Sender::Kick() {
    {
        const auto lock = worker_.Lock();
        ++kicks_;
    }
    worker_.Wake();
}

void Sender::Stop() {
    worker_.Stop([this] {
        // A server that stalls gets no longer than a slow one, whose
        // statement timeout ends the statement in progress.
        watch_.Limit(std::chrono::steady_clock::now() + kLongestStop);
    });
}

bool Sender::Idle(int timeoutMs) {
    auto lock = worker_.Lock();
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return worker_.Stopping() || (!busy_ && kicks_ == 0); });
}

void Sender::Loop() {
    // Qt SQL's warnings about this thread's connections ("no connection to
    // the server") repeat what the sender reports in its own words.
    const QuietServerWarnings quiet;
    for (;;) {
        {
            auto lock = worker_.Lock();
            if (kicks_ == 0) worker_.WaitFor(lock, kRetryAfter, [this] { return kicks_ > 0; });
            // At the end, a run kept last still gets its pass, unless the
            // server could not be reached just now.
            if (worker_.Stopping() && (kicks_ == 0 || unreachable_)) break;
            kicks_ = 0;
            busy_ = true;
        }
        bool unreachable = false;
        Pass(&unreachable);
        {
            const auto lock = worker_.Lock();
            busy_ = false;
            unreachable_ = unreachable;
        }
        idle_.notify_all();
    }
}

namespace {

// The server's cause of a refusal: its first line (the detail would repeat
// the pupil's texts), with the SQLSTATE.
QString RefusalCause(const QSqlError& error) {
    QString text = error.databaseText().section(QLatin1Char('\n'), 0, 0).simplified();
    if (text.startsWith(QLatin1String("ERROR:"))) text = text.mid(6).trimmed();
    if (!text.endsWith(QLatin1Char(')'))) text += QStringLiteral(" (%1)").arg(error.nativeErrorCode());
    return text;
}

bool MarkRefused(QSqlDatabase db, const std::string& runId, const QString& cause, QString* problem) {
    QSqlQuery mark(db);
    if (!mark.prepare(QStringLiteral("INSERT OR REPLACE INTO refused (run_id, refused_utc, cause) VALUES (?, ?, ?)"))) {
        *problem = Cause(mark.lastError());
        return false;
    }
    mark.addBindValue(QString::fromStdString(runId));
    mark.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    mark.addBindValue(cause);
    if (!mark.exec()) {
        *problem = Cause(mark.lastError());
        return false;
    }
    return true;
}

// At a start the runs refused before are tried again.
bool ClearRefusals(QSqlDatabase db, QString* problem) {
    if (!CreateRefusalMarks(db, problem)) return false;
    QSqlQuery clear(db);
    if (clear.exec(QStringLiteral("DELETE FROM refused"))) return true;
    *problem = Cause(clear.lastError());
    return false;
}

}  // namespace

std::chrono::seconds RefusedRunRetryAfter(int refusals) {
    constexpr std::chrono::seconds kFirst(60), kLongest(3600);
    std::chrono::seconds after = kFirst;
    for (int n = 1; n < refusals && after < kLongest; ++n) after *= 2;
    return std::min(after, kLongest);
}

bool RefusedRuns(QSqlDatabase db, std::vector<RefusedRun>* runs, QString* problem) {
    runs->clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'refused'")) ||
        !query.next()) {
        *problem = Cause(query.lastError());
        return false;
    }
    if (query.value(0).toInt() == 0) return true;
    if (!query.exec(QStringLiteral("SELECT f.run_id, r.finished_utc, f.cause FROM refused f JOIN runs r USING (run_id)"
                                   " ORDER BY r.finished_utc"))) {
        *problem = Cause(query.lastError());
        return false;
    }
    while (query.next())
        runs->push_back({query.value(0).toString().toStdString(), query.value(1).toString().toStdString(),
                         query.value(2).toString()});
    return true;
}

bool Sender::RetryDue(QSqlDatabase local, QString* problem) {
    const auto now = RetryNow();
    for (const auto& [runId, retry] : retries_) {
        if (retry.due > now) continue;
        QSqlQuery lift(local);
        lift.prepare(QStringLiteral("DELETE FROM refused WHERE run_id = ?"));
        lift.addBindValue(QString::fromStdString(runId));
        if (!lift.exec()) {
            *problem = UnreadableForSendingText(localPath_, Cause(lift.lastError()));
            return false;
        }
    }
    return true;
}

bool Sender::Refused(QSqlDatabase local, const StoredRun& run, const QSqlError& error, QString* problem) {
    const QString why = RefusalCause(error);
    if (!MarkRefused(local, run.stamp.runId, why, problem)) {
        *problem = QStringLiteral("отказ сервера не отмечен в локальном журнале %1 — проверьте права на файл и место "
                                  "на диске (%2)")
                       .arg(localPath_, *problem);
        return false;
    }
    Retry& retry = retries_[run.stamp.runId];
    ++retry.refusals;
    retry.due = RetryNow() + RefusedRunRetryAfter(retry.refusals);
    if (retry.refusals == 1)
        report_(RefusedRunText(QString::fromStdString(run.stamp.runId), QString::fromStdString(run.stamp.finishedUtc), why));
    return true;
}

bool Sender::SendAll(QSqlDatabase local, QSqlDatabase server, std::vector<StoredRun>* runs, QString* problem,
                     bool* unreachable) {
    while (!runs->empty()) {
        for (const StoredRun& run : *runs) {
            if (worker_.GivingUp()) return true;
            // What an older program kept as typed goes as the journal
            // keeps it now.
            const StoredRun sent{KeptTexts(run.run), run.stamp};
            QString cause;
            QSqlError error;
            watch_.ArmForStatement();
            const bool stored = InsertRun(server, sent, &cause, &error,
                                          serverTables_.answerTimes ? AnswerTimes::Kept : AnswerTimes::Left);
            const bool cut = watch_.Cut();
            watch_.Disarm();
            // Whatever the server says of one run, the next one goes.
            if (!stored && !cut && server.isOpen() && RefusedForWhatItHolds(error)) {
                if (!Refused(local, run, error, problem)) return false;
                continue;
            }
            if (!stored) {
                *problem = cut ? NoAnswerText(watch_.StatementBound())
                               : QStringLiteral("сервер не принял попытку: ") +
                                     (error.isValid() ? Advice(error) : AdviceForWords(cause));
                if (cut) *unreachable = true;
                return false;
            }
            if (!AfterServerCommit()) {
                *problem = LostAfterSendText();
                return false;
            }
            if (!MarkDelivered(local, run.stamp.runId, problem)) {
                *problem = QStringLiteral("доставка попытки не отмечена в локальном журнале %1 — проверьте права на "
                                          "файл и место на диске; попытка будет отправлена снова, и сервер не "
                                          "запишет её дважды (%2)")
                               .arg(localPath_, *problem);
                return false;
            }
            retries_.erase(run.stamp.runId);
        }
        if (!Undelivered(local, kBatch, runs, problem)) {
            *problem = UnreadableForSendingText(localPath_, *problem);
            return false;
        }
    }
    return true;
}

bool Sender::SendPractice(QSqlDatabase local, QSqlDatabase server, std::vector<StoredPractice>* sessions, QString* problem,
                          bool* unreachable) {
    if (!sessions->empty() && !serverTables_.practice) {
        if (!toldNoPractice_)
            report_(QStringLiteral("на сервере нет таблиц тренировок (practice_sessions, practice_answers): тренировки "
                                   "остаются в локальном журнале, пока владелец базы не выполнит journal-schema.sql и "
                                   "server-setup.sql этой версии"));
        toldNoPractice_ = true;
        return true;
    }
    while (!sessions->empty()) {
        for (const StoredPractice& stored : *sessions) {
            if (worker_.GivingUp()) return true;
            QString cause;
            QSqlError error;
            watch_.ArmForStatement();
            const bool kept = InsertPractice(server, stored, &cause, &error);
            const bool cut = watch_.Cut();
            watch_.Disarm();
            if (!kept && !cut && server.isOpen() && RefusedForWhatItHolds(error)) {
                refusedPractice_.insert(stored.session.sessionId);
                report_(QStringLiteral("сервер отверг тренировку %1 от %2 за то, что в ней записано: она остаётся в "
                                       "локальном журнале и будет отправлена снова при следующем запуске (%3)")
                            .arg(QString::fromStdString(stored.session.sessionId),
                                 QString::fromStdString(stored.session.startedUtc), RefusalCause(error)));
                continue;
            }
            if (!kept) {
                *problem = cut ? NoAnswerText(watch_.StatementBound())
                               : QStringLiteral("сервер не принял упражнение: ") +
                                     (error.isValid() ? Advice(error) : AdviceForWords(cause));
                if (cut) *unreachable = true;
                return false;
            }
            if (!AfterServerCommit()) {
                *problem = QStringLiteral("связь с сервером прервалась после отправки тренировки — делать ничего не "
                                          "нужно: тренировка будет отправлена снова, и сервер не запишет её дважды");
                return false;
            }
            if (!MarkPracticeDelivered(local, stored.session.sessionId, problem)) {
                *problem = QStringLiteral("доставка тренировки не отмечена в локальном журнале %1 — проверьте права на "
                                          "файл и место на диске; тренировка будет отправлена снова, и сервер не "
                                          "запишет её дважды (%2)")
                               .arg(localPath_, *problem);
                return false;
            }
        }
        if (!UndeliveredPractice(local, kBatch, CutOffBefore(), sessions, problem)) return false;
        std::erase_if(*sessions, [this](const StoredPractice& p) { return refusedPractice_.count(p.session.sessionId) > 0; });
    }
    return true;
}

// Each wait on the server is watched: the connection and the driver's
// set-up, the tables' check, and each run, whose statements together get the
// statement bound (the server's statement timeout and the client's margin).
void Sender::Pass(bool* unreachable) {
    // Names of this thread's connections: a connection belongs to its thread.
    const QString localName = QStringLiteral("school-quiz-journal-sender-local");
    const QString serverName = QStringLiteral("school-quiz-journal-sender-server");
    QString problem;
    bool delivered = false;
    bool ok = OpenSqlite(localName, localPath_, &problem, nullptr, kBackgroundBusyMs);
    if (ok) {
        QSqlDatabase local = QSqlDatabase::database(localName, false);
        if (!marksReady_) {
            ok = ClearRefusals(local, &problem);
            if (!ok) problem = UnreadableForSendingText(localPath_, problem);
            marksReady_ = ok;
            retries_.clear();
        }
        if (ok) ok = RetryDue(local, &problem);
        std::vector<StoredRun> runs;
        if (ok && !Undelivered(local, kBatch, &runs, &problem)) {
            ok = false;
            problem = UnreadableForSendingText(localPath_, problem);
        }
        std::vector<StoredPractice> practice;
        if (ok && !UndeliveredPractice(local, kBatch, CutOffBefore(), &practice, &problem)) {
            ok = false;
            problem = UnreadableForSendingText(localPath_, problem);
        }
        std::erase_if(practice, [this](const StoredPractice& p) { return refusedPractice_.count(p.session.sessionId) > 0; });
        // Without a run or a session to deliver the server is not even asked.
        if (ok && (!runs.empty() || !practice.empty())) {
            ok = OpenPostgres(serverName, connection_, &problem, kStatementTimeoutMs, &watch_,
                              int(std::chrono::duration_cast<std::chrono::seconds>(kLongestStop).count()));
            *unreachable = !ok;
            if (ok) {
                QSqlDatabase server = QSqlDatabase::database(serverName, false);
                QSqlError error;
                watch_.ArmForStatement();
                ok = CreateTables(server, Place::Server, &problem, &error);
                serverTables_ = ServerTables();
                if (ok) ok = ReadServerTables(server, &serverTables_, &problem, &error);
                if (watch_.Cut()) {
                    problem = NoAnswerText(watch_.StatementBound());
                    *unreachable = true;
                } else if (!ok) {
                    problem = QStringLiteral("таблицы журнала на сервере не созданы: ") + AdviceForWords(problem);
                }
                watch_.Disarm();
                if (ok) ok = SendAll(local, server, &runs, &problem, unreachable);
                if (ok) ok = SendPractice(local, server, &practice, &problem, unreachable);
            }
            watch_.Disarm();
            CloseDatabase(serverName);
        }
        delivered = ok;
    } else {
        problem = QStringLiteral("попытки не отправлены на сервер: ") + problem;
    }
    CloseDatabase(localName);
    if (delivered) {
        lastProblem_.clear();
    } else if (problem != lastProblem_) {
        report_(problem);
        lastProblem_ = problem;
    }
}

}  // namespace journal
