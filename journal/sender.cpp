#include "sender.h"

#include <QSqlDatabase>

#include <chrono>
#include <vector>

#include "database.h"
#include "store.h"

namespace journal {

namespace {

std::mutex gSeamMutex;
std::function<bool()> gAfterServerCommit;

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

}  // namespace

Sender::Sender(QString localPath, QString connection, std::function<void(const QString&)> report)
    : localPath_(std::move(localPath)), connection_(std::move(connection)), report_(std::move(report)) {}

Sender::~Sender() { Stop(); }

void Sender::SetAfterServerCommit(std::function<bool()> seam) {
    std::lock_guard<std::mutex> lock(gSeamMutex);
    gAfterServerCommit = std::move(seam);
}

void Sender::Start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
        kicks_ = 1;
    }
    thread_ = std::thread([this] { Loop(); });
}

void Sender::Kick() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++kicks_;
    }
    wake_.notify_one();
}

void Sender::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stop_) stopDeadline_ = std::chrono::steady_clock::now() + kStopGrace;
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool Sender::Idle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return stop_ || (!busy_ && kicks_ == 0); });
}

void Sender::Loop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (kicks_ == 0 && !stop_) wake_.wait_for(lock, kRetryAfter, [this] { return stop_ || kicks_ > 0; });
            // At the end, a run kept last still gets its pass, unless the
            // server could not be reached just now.
            if (stop_ && (kicks_ == 0 || unreachable_)) break;
            kicks_ = 0;
            busy_ = true;
        }
        bool unreachable = false;
        Pass(&unreachable);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
            unreachable_ = unreachable;
        }
        idle_.notify_all();
    }
    idle_.notify_all();
}

bool Sender::GivingUp() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_ && std::chrono::steady_clock::now() > stopDeadline_;
}

void Sender::Pass(bool* unreachable) {
    // Names of this thread's connections: a connection belongs to its thread.
    const QString localName = QStringLiteral("school-quiz-journal-sender-local");
    const QString serverName = QStringLiteral("school-quiz-journal-sender-server");
    QString problem;
    bool delivered = false;
    bool ok = OpenSqlite(localName, localPath_, &problem, nullptr, kBackgroundBusyMs);
    if (ok) {
        QSqlDatabase local = QSqlDatabase::database(localName, false);
        std::vector<StoredRun> runs;
        ok = Undelivered(local, kBatch, &runs, &problem);
        // Without a run to deliver the server is not even asked.
        if (ok && !runs.empty()) {
            ok = OpenPostgres(serverName, connection_, &problem);
            *unreachable = !ok;
            if (ok) {
                QSqlDatabase server = QSqlDatabase::database(serverName, false);
                ok = CreateTables(server, Place::Server, &problem);
                if (!ok) problem = QStringLiteral("cannot create the journal's tables on the server: ") + problem;
                while (ok && !runs.empty()) {
                    for (const StoredRun& run : runs) {
                        if (GivingUp()) break;
                        if (!InsertRun(server, run, &problem)) {
                            problem = QStringLiteral("the server did not store a run: ") + problem;
                            ok = false;
                            break;
                        }
                        if (!AfterServerCommit()) {
                            problem = QStringLiteral("the connection to the server was lost after a run was sent");
                            ok = false;
                            break;
                        }
                        if (!MarkDelivered(local, run.stamp.runId, &problem)) {
                            problem = QStringLiteral("cannot mark a run delivered in %1: %2").arg(localPath_, problem);
                            ok = false;
                            break;
                        }
                    }
                    if (GivingUp()) break;
                    if (ok) ok = Undelivered(local, kBatch, &runs, &problem);
                }
            }
            CloseDatabase(serverName);
        }
        delivered = ok;
    } else {
        problem = QStringLiteral("the sender cannot read the local journal: ") + problem;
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
