// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/keeper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <vector>

#include "journal/advice.h"
#include "journal/connection.h"
#include "journal/local.h"
#include "journal/schema.h"
#include "journal/sqlite.h"

namespace journal {

namespace {

// While the journal is locked, or runs beside it wait, the keeper tries
// again after this.
constexpr auto kPause = std::chrono::milliseconds(100);
// A run kept beside the journal: <journal>-run-<run id>, written first
// under a name ending in this.
const QString kBesideMark = QStringLiteral("-run-");
const QString kUnfinished = QStringLiteral(".part");

// Whether what follows the mark is a run identifier and nothing else: a
// lower-case UUID, as the journal makes them.
bool IsBesideRunName(const QString& rest) {
    static const QRegularExpression runId(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return runId.match(rest).hasMatch();
}

// Makes a file's content, or a folder's entries, durable.
bool Sync(const QString& path, bool folder) {
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    Q_UNUSED(path);
    Q_UNUSED(folder);
    return true;
#endif
}

// The mode and group that the journal's files have, for a file beside it.
void ModeOf(const QString& path, unsigned* mode, long* group) {
    *mode = 0600;
    *group = -1;
#ifndef Q_OS_WIN
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        *mode = info.st_mode & 0777;
        *group = long(info.st_gid);
    }
#endif
}

// The words of the system call that failed just now.
QString SystemWords() { return QString::fromLocal8Bit(std::strerror(errno)); }

// `words`: SQLite's.
QString NotKeptText(const QString& journal, const QString& words) {
    return QStringLiteral("попытка не сохранена в журнал %1 — проверьте права на файл и место на диске (%2)").arg(journal, words);
}

// `problem`: in Russian, SQLite's words in it.
QString LeftBesideText(const QString& file, const QString& problem) {
    return QStringLiteral("попытка, сохранённая рядом с журналом, не перенесена в него и осталась в файле %1: %2")
        .arg(file, problem);
}

// `problem`: in Russian, SQLite's words in it; empty when the journal did
// not open.
QString PracticeNotKeptText(const QString& journal, const QString& problem) {
    if (problem.isEmpty())
        return QStringLiteral("ответ тренировки не сохранён: локальный журнал %1 не открывается — проверьте права на "
                              "файл и его папку")
            .arg(journal);
    return QStringLiteral("ответ тренировки не сохранён в локальном журнале %1 — проверьте права на файл и место на "
                          "диске (%2)")
        .arg(journal, problem);
}

QString HeldText(const QString& journal, const QString& problem) {
    return QStringLiteral("ответы тренировки пока не записаны: локальный журнал %1 занят другой программой или "
                          "переполнен диск (%2) — ответы хранятся в памяти и будут записаны, как только журнал "
                          "освободится; тренировка идёт дальше")
        .arg(journal, problem.isEmpty() ? QStringLiteral("журнал не открывается") : problem);
}

QString HeldLostText(const QString& journal, std::size_t count, const QString& problem) {
    return QStringLiteral("программа завершается, а локальный журнал %1 так и не освободился (%2): не сохранено "
                          "записей тренировки (ответов, начал и концов занятий): %3")
        .arg(journal, problem.isEmpty() ? QStringLiteral("журнал не открывается") : problem)
        .arg(count);
}

}  // namespace

Keeper::Keeper(QString path, std::function<void(const QString&)> report, std::function<void()> opened,
               std::function<void()> kept)
    : path_(std::move(path)),
      name_(QStringLiteral("school-quiz-journal-keeper")),
      report_(std::move(report)),
      opened_(std::move(opened)),
      kept_(std::move(kept)) {}

Keeper::~Keeper() { Stop(); }

void Keeper::Start() {
    worker_.Start([this] { Loop(); });
}

void Keeper::Keep(StoredRun run, std::function<void(bool)> done) {
    {
        const auto lock = worker_.Lock();
        waiting_.push_back({std::move(run), std::move(done), {}, false});
    }
    Start();
    worker_.Wake();
}

void Keeper::Do(Task task, std::function<void(bool)> done, OnFailure failure) {
    {
        const auto lock = worker_.Lock();
        waiting_.push_back({{}, std::move(done), std::move(task), failure == OnFailure::Hold});
    }
    Start();
    worker_.Wake();
}

void Keeper::Stop() {
    worker_.Stop();
    // Runs handed over after the end: not kept.
    std::deque<Item> left;
    {
        const auto lock = worker_.Lock();
        left.swap(waiting_);
    }
    for (Item& item : left)
        if (item.done) item.done(false);
}

bool Keeper::TryOpen() {
    if (open_) return true;
    QString problem, note;
    bool locked = false;
    open_ = OpenLocalJournal(name_, path_, kInteractiveBusyMs, &problem, &note, &locked);
    schemaVersion_ = -1;  // checked again at the first run
    lockedAtOpen_ = !open_ && locked;
    if (!note.isEmpty()) report_(note);
    if (!open_ && !locked) report_(QStringLiteral("попытка не сохранена: ") + problem);
    if (open_ && !toldOpened_) {
        toldOpened_ = true;
        if (opened_) opened_();
    }
    return open_;
}

void Keeper::Loop() {
    TryOpen();
    if (open_) Fold();
    for (;;) {
        std::deque<Item> items;
        bool stopping = false;
        {
            auto lock = worker_.Lock();
            const auto ready = [this] { return !waiting_.empty(); };
            if (besideLeft_ || (!open_ && lockedAtOpen_) || !held_.empty())
                worker_.WaitFor(lock, kPause, ready);
            else
                worker_.Wait(lock, ready);
            items.swap(waiting_);
            stopping = worker_.Stopping();
        }
        // A practice write goes behind those held; they are tried again
        // before the other tasks handed over with it (a read of what they
        // hold among them), and at each pause.
        for (Item& item : items)
            if (item.hold) held_.push_back(std::move(item));
        TryHeld();
        for (Item& item : items) {
            if (item.hold) continue;
            const bool kept = item.task ? Perform(item.task) : Write(item.run);
            if (item.done) item.done(kept);
        }
        if (!open_ && lockedAtOpen_) TryOpen();
        if (open_ && besideLeft_) Fold();
        if (stopping) {
            const auto lock = worker_.Lock();
            if (waiting_.empty()) break;
        }
    }
    GiveUpHeld();
    CloseDatabase(name_);
}

bool Keeper::Write(const StoredRun& stored) {
    if (!open_) {
        // A journal that could not be opened for another cause is tried
        // again for each run: the folder may have been made writable.
        TryOpen();
        if (!open_) return lockedAtOpen_ && WriteBeside(stored);
    }
    QString problem;
    QSqlError error;
    // Anyone who may write a shared journal may redefine its tables while
    // the program has it open.
    if (!StillOwn(&problem)) return WriteInNewJournal(stored, problem);
    if (InsertRun(QSqlDatabase::database(name_, false), stored, &problem, &error)) {
        if (kept_) kept_();
        return true;
    }
    if (IsLocked(error)) return WriteBeside(stored);
    if (!IsCorruption(error)) {
        report_(NotKeptText(path_, problem));
        return false;
    }
    // Damaged under way: the journal goes aside and the run into a new one.
    return WriteInNewJournal(stored, QStringLiteral("журнал %1 повреждён (%2)").arg(path_, problem));
}

bool Keeper::StillOwn(QString* problem) {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    QSqlQuery version(db);
    // A journal locked by another writer is left to the insert's wait.
    if (!version.exec(QStringLiteral("PRAGMA schema_version")) || !version.next()) return true;
    const int now = version.value(0).toInt();
    version.finish();
    if (now == schemaVersion_) return true;
    QStringList foreign;
    QSqlError error;
    if (!ForeignObjects(db, &foreign, &error)) return true;
    if (foreign.isEmpty()) {
        schemaVersion_ = now;
        return true;
    }
    *problem =
        QStringLiteral("в журнале %1 есть то, чего программа не создавала (%2)").arg(path_, foreign.join(QStringLiteral(", ")));
    return false;
}

bool Keeper::WriteInNewJournal(const StoredRun& stored, const QString& cause) {
    QString problem = cause;
    CloseDatabase(name_);
    open_ = false;
    QString created;
    const QString aside = ReplaceJournal(path_, &created);
    report_((aside.isEmpty() ? CannotSetAsideText(problem) : SetAsideText(problem, aside)) + created);
    if (aside.isEmpty() || !TryOpen()) return false;
    if (!InsertRun(QSqlDatabase::database(name_, false), stored, &problem)) {
        report_(NotKeptText(path_, problem));
        return false;
    }
    if (kept_) kept_();
    return true;
}

// The run alone in a small SQLite file of the journal's tables beside the
// journal: written under a provisional name, synced, renamed, and the
// folder synced, so that once this returns the run survives a power cut.
bool Keeper::WriteBeside(const StoredRun& stored) {
    const QString file = path_ + kBesideMark + QString::fromStdString(stored.stamp.runId);
    const QString part = file + kUnfinished;
    const QString name = QStringLiteral("school-quiz-journal-beside");
    unsigned mode = 0600;
    long group = -1;
    ModeOf(path_, &mode, &group);
    QFile::remove(part);
    QString problem;
    bool written = CreateJournalFile(part, mode, group, &problem) && OpenSqliteScratch(name, part, &problem);
    if (written) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        written = CreateTables(db, Place::Local, &problem) && InsertRun(db, stored, &problem);
        if (!written) problem = QStringLiteral("файл %1 не записан (%2)").arg(part, problem);
    }
    CloseDatabase(name);
    if (written && !Sync(part, false)) {
        written = false;
        problem = QStringLiteral("файл %1 не записан на диск (%2)").arg(part, SystemWords());
    }
    if (written && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0) {
        written = false;
        problem = QStringLiteral("файл %1 не переименован (%2)").arg(part, SystemWords());
    }
    if (written && !Sync(QFileInfo(path_).absolutePath(), true)) {
        written = false;
        problem = QStringLiteral("папка журнала %1 не записана на диск (%2)").arg(path_, SystemWords());
    }
    if (!written) {
        QFile::remove(part);
        report_(QStringLiteral("попытка не сохранена: журнал %1 занят другой программой, а рядом с ним — нет: %2 — "
                               "проверьте место на диске и права на папку журнала")
                    .arg(path_, problem));
        return false;
    }
    report_(KeptBesideText(path_));
    besideLeft_ = true;
    return true;
}

// Folds the runs kept beside the journal into it, each file removed once
// its run is committed there.  A file another program is folding at the same
// time does no harm: a run already there is left as it is.
void Keeper::Fold() {
    besideLeft_ = false;
    const QFileInfo journal(path_);
    const QDir folder = journal.absoluteDir();
    const QStringList files = folder.entryList({journal.fileName() + kBesideMark + QLatin1Char('*')},
                                               QDir::Files | QDir::System | QDir::Hidden);
    const QString reader = QStringLiteral("school-quiz-journal-fold");
    for (const QString& entry : files) {
        // Only a finished run's file: not one still being written (.part),
        // nor SQLite's own files beside either (a .part-journal while the
        // writer commits).
        if (!IsBesideRunName(entry.mid(journal.fileName().size() + kBesideMark.size()))) continue;
        const QString file = folder.filePath(entry);
        const QFileInfo info(file);
        if (info.isSymLink() || !info.isFile()) continue;
        std::vector<StoredRun> runs;
        ReadFailure failure;
        QString problem;
        bool read = OpenSqliteForReading(reader, file, &failure, kInteractiveBusyMs);
        if (!read) problem = failure.problem;
        // The reader refuses a file that holds what the program did not
        // create.
        if (read && !Undelivered(QSqlDatabase::database(reader, false), 1000, &runs, &problem)) {
            read = false;
            problem = QStringLiteral("файл не читается — проверьте права на него (%1)").arg(problem);
        }
        CloseDatabase(reader);
        if (!read) {
            report_(LeftBesideText(file, problem));
            continue;
        }
        bool folded = true;
        for (const StoredRun& run : runs) {
            QSqlError error;
            if (InsertRun(QSqlDatabase::database(name_, false), run, &problem, &error)) continue;
            folded = false;
            if (IsLocked(error)) {
                besideLeft_ = true;
                return;
            }
            report_(LeftBesideText(file, QStringLiteral("журнал не принял её — проверьте права на журнал и место на "
                                                        "диске (%1)")
                                             .arg(problem)));
            break;
        }
        if (!folded) continue;
        QFile::remove(file);
        if (kept_) kept_();
    }
}

// A read of practice fails fast, as the window is told, and goes on
// without it.
bool Keeper::Perform(const Task& task) {
    QString problem;
    if (Attempt(task, &problem) == Outcome::Committed) return true;
    report_(PracticeNotKeptText(path_, problem));
    return false;
}

// Practice goes into the journal itself: a journal with what the program
// did not create, or a statement that cannot pass as it is, is no cause to
// try again; a lock, a full disk, a journal locked when opened are.
Keeper::Outcome Keeper::Attempt(const Task& task, QString* problem) {
    if (!open_) TryOpen();
    if (!open_) return lockedAtOpen_ ? Outcome::Retry : Outcome::Failed;
    if (!StillOwn(problem)) return Outcome::Failed;
    QSqlError error;
    if (!task(QSqlDatabase::database(name_, false), problem, &error))
        return MayPassLater(error) ? Outcome::Retry : Outcome::Failed;
    if (kept_) kept_();
    return Outcome::Committed;
}

void Keeper::TryHeld() {
    while (!held_.empty()) {
        QString problem;
        const Outcome outcome = Attempt(held_.front().task, &problem);
        if (outcome == Outcome::Retry) {
            heldProblem_ = problem;
            // One line as holding begins, none at each retry.
            if (!toldHeld_) report_(HeldText(path_, problem));
            toldHeld_ = true;
            return;
        }
        if (outcome == Outcome::Failed) report_(PracticeNotKeptText(path_, problem));
        const std::function<void(bool)> done = std::move(held_.front().done);
        held_.pop_front();
        if (done) done(outcome == Outcome::Committed);
    }
    toldHeld_ = false;
}

void Keeper::GiveUpHeld() {
    TryHeld();  // once more, with a write's wait
    if (held_.empty()) return;
    report_(HeldLostText(path_, held_.size(), heldProblem_));
    for (Item& item : held_)
        if (item.done) item.done(false);
    held_.clear();
}

}  // namespace journal
