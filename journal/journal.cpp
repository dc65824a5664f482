// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "journal/advice.h"
#include "journal/history.h"
#include "journal/keeper.h"
#include "journal/local.h"
#include "journal/practice.h"
#include "journal/practice_store.h"
#include "journal/sender.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "journal/testing.h"
#include "journal/texts.h"

namespace journal {

namespace {

// A read of the pupil's answers on the server, on a thread of its own: a
// stalled server holds neither the keeper nor the windows.
struct ServerRead {
    std::thread thread;
    std::atomic<bool> over{false};
};

struct State {
    bool settingsRead = false;
    Settings settings;
    bool scheduled = false;
    int generation = 0;  // a start scheduled before Stop() does nothing after it
    std::unique_ptr<Sender> sender;
    std::unique_ptr<Keeper> keeper;
    std::vector<std::unique_ptr<ServerRead>> serverReads;
    bool filesReplaced = false;
    std::string lastRunId;
    QString systemFile;
    QString userFile;
};
// Never destroyed: a process that ends through exit() (Qt does when its
// display goes away) leaves the journal's threads to the ending process
// instead of stopping them while Qt's own storage goes.
State& g = *new State;

// One line for each cause: the same cause again (every run while the
// folder stays unwritable) is not repeated.
std::mutex gReportMutex;
QString gLastReport;

void Report(const QString& line) {
    std::lock_guard<std::mutex> lock(gReportMutex);
    if (line == gLastReport) return;
    gLastReport = line;
    std::fprintf(stderr, "school-quiz: journal: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

const Settings& CurrentSettings() {
    if (!g.settingsRead) {
        g.settings = g.filesReplaced ? ReadSettings(g.systemFile, g.userFile) : ReadSettings();
        g.settingsRead = true;
        if (!g.settings.problem.isEmpty()) Report(g.settings.problem);
        // A mistyped section or key leaves a setting unread: the program
        // says so where its other lines go, never in the pupil's windows.
        for (const QString& file :
             {g.filesReplaced ? g.systemFile : SystemSettingsFile(), g.filesReplaced ? g.userFile : UserSettingsFile()})
            for (const QString& line : UnknownSettings(file)) Report(file + QStringLiteral(": ") + line);
    }
    return g.settings;
}

// exit() from inside the event loop (Qt's, when the display goes away) runs
// the handlers registered with atexit and the destructors of static objects
// in the reverse order of their making: Qt SQL's registry of connections,
// made before the journal's threads started, would be gone while they still
// use it, and so would what the server's driver and libpq made when they
// were loaded later.  This handler, registered once the registry exists,
// lets the keeper write what waits and end; a sender is not waited for and
// its connection is not closed (the libraries under it may be wound down
// already): the process ends here, and what was not delivered stays in the
// local journal.
void EndOfProcess(int status) {
    if (!g.sender && !g.keeper) return;  // ended by Stop() already
    g.keeper.reset();                    // writes what waits, for a few seconds at most
    if (g.sender) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
}

void EndThreadsAtExit() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Qt SQL's registries, made now if they are not yet.
    (void)QSqlDatabase::drivers();
    (void)QSqlDatabase::connectionNames();
#if defined(__GLIBC__)
    on_exit([](int status, void*) { EndOfProcess(status); }, nullptr);
#else
    std::atexit([] { EndOfProcess(1); });
#endif
}

// The keeper, which opens the local journal off this thread, and the sender
// when there is a server, started once the journal is ready.  False when
// the journal is off.
bool Begin() {
    const Settings& settings = CurrentSettings();
    if (settings.backend == Backend::Off) return false;
    if (g.keeper) return true;
    if (settings.path.isEmpty()) {
        Report(QStringLiteral("попытка не сохранена: место журнала неизвестно (не заданы ни HOME, ни XDG_DATA_HOME, "
                              "а в настройках нет path) — задайте path= в разделе [journal]"));
        return false;
    }
    EndThreadsAtExit();
    if (settings.backend == Backend::PostgreSql && !g.sender) {
        if (settings.connection.trimmed().isEmpty()) {
            Report(QStringLiteral("backend=postgresql без строки подключения: попытки хранятся только в локальном "
                                  "журнале — задайте connection= в разделе [journal]"));
        } else {
            g.sender = std::make_unique<Sender>(settings.path, settings.connection, Report);
        }
    }
    Sender* sender = g.sender.get();
    g.keeper = std::make_unique<Keeper>(
        settings.path, Report,
        [sender] {
        if (sender) sender->Start();
        },
        [sender] {
        if (sender) sender->Kick();
    });
    g.keeper->Start();
    return true;
}

Stamp NewStamp() {
    const QDateTime now = QDateTime::currentDateTime();
    Stamp stamp;
    stamp.runId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    stamp.finishedUtc = now.toUTC().toString(Qt::ISODateWithMs).toStdString();
    stamp.utcOffsetMinutes = now.offsetFromUtc() / 60;
    stamp.programVersion = SCHOOL_QUIZ_VERSION;
    stamp.hostName = QSysInfo::machineHostName().toStdString();
    return stamp;
}

}  // namespace

void StartWhenWaiting() {
    if (g.scheduled || !QCoreApplication::instance()) return;
    g.scheduled = true;
    const int generation = g.generation;
    // The first zero-time timer fires when the window's modal display has
    // begun to wait; the second after what was pending then, its painting
    // included.
    QTimer::singleShot(0, QCoreApplication::instance(), [generation] {
        QTimer::singleShot(0, QCoreApplication::instance(), [generation] {
            if (generation == g.generation) Begin();
        });
    });
}

void Start() { Begin(); }

std::string Record(const Run& typed, std::function<void(bool kept)> whenKept) {
    const Run run = KeptTexts(typed);
    g.lastRunId.clear();
    if (!Begin()) {
        if (whenKept) whenKept(false);
        return {};
    }
    const StoredRun stored{run, NewStamp()};
    const std::string id = stored.stamp.runId;
    const int generation = g.generation;
    g.keeper->Keep(stored, [id, generation, whenKept](bool kept) {
        // From the keeper's thread to this one: a run of a journal stopped
        // since is told nothing.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [id, generation, whenKept, kept] {
            if (generation != g.generation) return;
            if (kept) g.lastRunId = id;
            if (whenKept) whenKept(kept);
            },
            Qt::QueuedConnection);
    });
    return id;
}

std::string Record(const Run& typed) {
    const Run run = KeptTexts(typed);
    g.lastRunId.clear();
    if (!Begin()) return {};
    const StoredRun stored{run, NewStamp()};
    std::promise<bool> committed;
    std::future<bool> kept = committed.get_future();
    g.keeper->Keep(stored, [&committed](bool done) { committed.set_value(done); });
    if (!kept.get()) return {};
    g.lastRunId = stored.stamp.runId;
    return stored.stamp.runId;
}

namespace {

// `done` told on the event loop of the windows' thread, from the keeper's;
// work of a journal stopped since is told nothing.
std::function<void(bool)> OnTheWindowsThread(Done done) {
    const int generation = g.generation;
    return [generation, done = std::move(done)](bool kept) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application || !done) return;
        QMetaObject::invokeMethod(
            application,
            [generation, done, kept] {
            if (generation == g.generation) done(kept);
            },
            Qt::QueuedConnection);
    };
}

std::string UtcNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString(); }

Pupil KeptPupil(const Pupil& typed) {
    return {KeptText(typed.firstName), KeptText(typed.surname), KeptText(typed.className)};
}

}  // namespace

std::string BeginPractice(const Pupil& pupil, Done done) {
    if (!Begin()) {
        if (done) done(false);
        return {};
    }
    const Stamp stamp = NewStamp();
    PracticeSession session{stamp.runId,      stamp.finishedUtc,    std::nullopt,  stamp.utcOffsetMinutes,
                            KeptPupil(pupil), stamp.programVersion, stamp.hostName};
    g.keeper->Do([session](QSqlDatabase db, QString* problem,
                           QSqlError* error) { return InsertPracticeSession(db, session, problem, error); },
                 OnTheWindowsThread(std::move(done)), Keeper::OnFailure::Hold);
    return session.sessionId;
}

void KeepPracticeAnswer(const std::string& sessionId, const PracticeAnswer& typed, Done done) {
    if (!Begin()) {
        if (done) done(false);
        return;
    }
    PracticeAnswer answer = typed;
    answer.typedText = KeptText(typed.typedText);
    const std::string answeredUtc = UtcNow();
    g.keeper->Do(
        [sessionId, answer, answeredUtc](QSqlDatabase db, QString* problem, QSqlError* error) {
        return InsertPracticeAnswer(db, sessionId, answer, answeredUtc, problem, error);
        },
        OnTheWindowsThread(std::move(done)), Keeper::OnFailure::Hold);
}

void EndPractice(const std::string& sessionId, Done done) {
    if (!Begin()) {
        if (done) done(false);
        return;
    }
    const std::string endedUtc = UtcNow();
    g.keeper->Do([sessionId,
                  endedUtc](QSqlDatabase db, QString* problem,
                            QSqlError* error) { return EndPracticeSession(db, sessionId, endedUtc, problem, error); },
                 OnTheWindowsThread(std::move(done)), Keeper::OnFailure::Hold);
}

namespace {

// One read of the pupil's history, on the windows' thread: told once the
// local journal has been read and the server has answered or been given up.
struct HistoryRead {
    std::function<void(bool, std::vector<PastAnswer>)> done;
    bool localDone = false;
    bool read = false;
    std::vector<PastAnswer> local;
    bool serverDone = true;  // no server to wait for
    std::vector<PastAnswer> server;
    bool told = false;
};

void Tell(const std::shared_ptr<HistoryRead>& history) {
    if (history->told || !history->localDone || !history->serverDone) return;
    history->told = true;
    if (!history->done) return;
    if (!history->read)
        history->done(false, {});
    else
        history->done(true, MergeHistories(std::move(history->local), history->server));
}

QString LocalOnlyText(const QString& problem) {
    return QStringLiteral("для тренировки взяты только ответы, сохранённые на этом компьютере: ") + problem;
}

// Joins the reads that are over; all of them with `all` (each ends within
// its bound).
void JoinServerReads(bool all) {
    auto& reads = g.serverReads;
    for (auto it = reads.begin(); it != reads.end();) {
        if (all || (*it)->over) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = reads.erase(it);
        } else {
            ++it;
        }
    }
}

// Asks the server for the pupil's answers; they come to `history` on the
// windows' thread, or the server is given up at the bound.
void ReadFromServer(const Pupil& pupil, const std::shared_ptr<HistoryRead>& history) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    JoinServerReads(false);
    history->serverDone = false;
    const int generation = g.generation;
    const auto deadline = std::chrono::steady_clock::now() + kHistoryBound;
    auto read = std::make_unique<ServerRead>();
    ServerRead* reading = read.get();
    const QString connection = CurrentSettings().connection;
    // Held by the windows' thread alone (the timer below holds it past the
    // bound), so that the window's `done` never ends on the reader's thread.
    std::weak_ptr<HistoryRead> waiting = history;
    read->thread = std::thread([connection, pupil, deadline, waiting, generation, reading, application] {
        auto answers = std::make_shared<std::vector<PastAnswer>>();
        QString problem;
        const bool got = ReadServerHistory(connection, pupil, deadline, answers.get(), &problem);
        QMetaObject::invokeMethod(
            application,
            [waiting, generation, answers, got, problem] {
            const std::shared_ptr<HistoryRead> pending = waiting.lock();
            if (!pending || generation != g.generation || pending->serverDone) return;
            pending->serverDone = true;
            if (got)
                pending->server = std::move(*answers);
            else
                Report(LocalOnlyText(problem));
            Tell(pending);
            },
            Qt::QueuedConnection);
        reading->over = true;
    });
    g.serverReads.push_back(std::move(read));
    // A wait the watch cannot cut (a name server that never answers) does
    // not hold the window either.
    QTimer::singleShot(kHistoryBound + std::chrono::milliseconds(500), application, [history, generation] {
        if (generation != g.generation || history->serverDone) return;
        history->serverDone = true;
        Report(LocalOnlyText(NoAnswerText(kHistoryBound)));
        Tell(history);
    });
}

}  // namespace

void ReadPupilHistory(const Pupil& typed, std::function<void(bool, std::vector<PastAnswer>)> done) {
    if (!Begin()) {
        if (done) done(false, {});
        return;
    }
    auto history = std::make_shared<HistoryRead>();
    history->done = std::move(done);
    auto answers = std::make_shared<std::vector<PastAnswer>>();
    const Pupil pupil = KeptPupil(typed);
    g.keeper->Do([pupil, answers](QSqlDatabase db, QString* problem,
                                  QSqlError*) { return ReadPastAnswers(db, pupil, answers.get(), problem); },
                 OnTheWindowsThread([answers, history](bool read) {
                     history->localDone = true;
                     history->read = read;
                     if (read) history->local = std::move(*answers);
                     Tell(history);
                 }));
    // The server only when the sender has one: its settings are sound.
    if (g.sender) ReadFromServer(pupil, history);
}

std::optional<std::int64_t> PracticeThresholdMs() { return CurrentSettings().practiceThresholdMs; }

void Stop() {
    ++g.generation;
    g.scheduled = false;
    g.keeper.reset();  // before the sender, which it may ask for a pass
    g.sender.reset();
    JoinServerReads(true);
    g.settingsRead = false;
    std::lock_guard<std::mutex> lock(gReportMutex);
    gLastReport.clear();
}

void UseSettingsFiles(const std::string& systemFile, const std::string& userFile) {
    g.filesReplaced = !systemFile.empty() || !userFile.empty();
    g.systemFile = Utf8(systemFile);
    g.userFile = Utf8(userFile);
    g.settingsRead = false;
}

bool SenderIdle(int timeoutMs) { return !g.sender || g.sender->Idle(timeoutMs); }

std::string LastRunId() { return g.lastRunId; }

}  // namespace journal
