#include "keeper.h"

#include <QSqlDatabase>
#include <QSqlError>

#include "database.h"
#include "local.h"

namespace journal {

namespace {
constexpr auto kStopGrace = std::chrono::seconds(5);
constexpr auto kPause = std::chrono::milliseconds(100);
}  // namespace

Keeper::Keeper(QString path, std::function<void(const QString&)> report, std::function<void()> kept)
    : path_(std::move(path)), report_(std::move(report)), kept_(std::move(kept)) {}

Keeper::~Keeper() { Stop(); }

void Keeper::Keep(StoredRun run) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(run));
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    wake_.notify_one();
}

void Keeper::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stop_) stopDeadline_ = std::chrono::steady_clock::now() + kStopGrace;
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void Keeper::Loop() {
    const QString name = QStringLiteral("school-quiz-journal-keeper");
    bool open = false;
    for (;;) {
        StoredRun run;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
            if (waiting_.empty()) break;
            if (stop_ && std::chrono::steady_clock::now() > stopDeadline_) {
                report_(QStringLiteral("%1 runs not kept: %2 stayed locked by another program")
                            .arg(waiting_.size())
                            .arg(path_));
                break;
            }
            run = waiting_.front();
        }
        QString problem;
        QSqlError error;
        bool locked = false;
        QString note;
        if (!open) open = OpenLocalJournal(name, path_, kBackgroundBusyMs, &problem, &note, &locked);
        if (!note.isEmpty()) report_(note);
        if (open && InsertRun(QSqlDatabase::database(name, false), run, &problem, &error)) {
            kept_();
        } else if (locked || (open && IsLocked(error))) {
            locked = true;
        } else {
            report_(QStringLiteral("the run is not kept in %1: %2").arg(path_, problem));
        }
        if (locked) {
            std::this_thread::sleep_for(kPause);
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.pop_front();
    }
    CloseDatabase(name);
}

}  // namespace journal
