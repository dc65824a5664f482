#include "journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "database.h"
#include "keeper.h"
#include "local.h"
#include "sender.h"
#include "settings.h"
#include "store.h"
#include "journal/texts.h"

namespace journal {

namespace {

// The user-interface thread's connection to the local journal.
const QString kLocalName = QStringLiteral("school-quiz-journal");

struct State {
    bool settingsRead = false;
    Settings settings;
    bool scheduled = false;
    int generation = 0;  // a start scheduled before Stop() does nothing after it
    bool localOpen = false;
    std::unique_ptr<Sender> sender;
    std::unique_ptr<Keeper> keeper;
    bool filesReplaced = false;
    std::string lastRunId;
    QString systemFile;
    QString userFile;
};
State g;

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
    }
    return g.settings;
}

// With `locked` given, a file locked by another writer is not reported:
// the caller hands the run to the keeper.
bool OpenLocal(bool* locked = nullptr) {
    const Settings& settings = CurrentSettings();
    if (settings.backend == Backend::Off) return false;
    if (g.localOpen) return true;
    QString problem, note;
    bool busy = false;
    const bool opened = OpenLocalJournal(kLocalName, settings.path, kInteractiveBusyMs, &problem, &note, &busy);
    if (!note.isEmpty()) Report(note);
    if (locked) *locked = busy;
    if (!opened) {
        if (!(busy && locked)) Report(QStringLiteral("the run is not kept: ") + problem);
        return false;
    }
    g.localOpen = true;
    return true;
}

// exit() from inside the event loop (Qt's, when the display goes away) runs
// the handlers registered with atexit and the destructors of static objects
// in the reverse order of their making: Qt SQL's registry of connections,
// made before the sender started, would be gone when the journal's state
// is destroyed, with the sender still using it.  This handler, registered
// once the registry exists, ends the journal's threads first; a sender
// stuck in a connection attempt is left to the ending process.
constexpr auto kExitWait = std::chrono::seconds(2);

void EndOfProcess(int status) {
    if (!g.sender && !g.keeper) return;  // ended by Stop() already
    if (g.sender && !g.sender->Abandon(kExitWait)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    g.keeper.reset();
    g.sender.reset();
    CloseDatabase(kLocalName);
    g.localOpen = false;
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

// The local journal, and the sender when there is a server.
bool Begin(bool* locked = nullptr) {
    const bool opened = OpenLocal(locked);
    if (!opened && !(locked && *locked)) return false;
    const Settings& settings = g.settings;
    if (settings.backend == Backend::PostgreSql && !g.sender) {
        if (settings.connection.trimmed().isEmpty()) {
            Report(QStringLiteral("backend=postgresql without a connection string: runs are kept in the local journal only"));
        } else {
            EndThreadsAtExit();
            g.sender = std::make_unique<Sender>(settings.path, settings.connection, Report);
            g.sender->Start();
        }
    }
    return opened;
}

// Another program writes the same file: the run waits for it off this
// thread.
std::string KeepLater(StoredRun stored) {
    Report(QStringLiteral("%1 is locked by another program: the run is kept once it is free").arg(g.settings.path));
    if (!g.keeper) {
        EndThreadsAtExit();
        Sender* sender = g.sender.get();
        g.keeper = std::make_unique<Keeper>(g.settings.path, Report, [sender] {
            if (sender) sender->Kick();
        });
    }
    g.keeper->Keep(stored);
    g.lastRunId = stored.stamp.runId;
    return stored.stamp.runId;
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
            // A lock is reported by the run that meets it.
            bool locked = false;
            if (generation == g.generation) Begin(&locked);
        });
    });
}

std::string Record(const Run& typed) {
    const Run run = KeptTexts(typed);
    g.lastRunId.clear();
    bool locked = false;
    if (!Begin(&locked)) return locked ? KeepLater({run, NewStamp()}) : std::string();
    StoredRun stored{run, NewStamp()};
    QString problem;
    QSqlError error;
    if (!InsertRun(QSqlDatabase::database(kLocalName, false), stored, &problem, &error)) {
        if (IsLocked(error)) return KeepLater(stored);
        if (!IsCorruption(error)) {
            Report(QStringLiteral("the run is not kept in %1: %2").arg(g.settings.path, problem));
            return {};
        }
        // Damaged under way: the journal goes aside and the run into a new one.
        CloseDatabase(kLocalName);
        g.localOpen = false;
        const QString aside = SetAside(g.settings.path);
        Report(QStringLiteral("%1: %2: %3").arg(g.settings.path, problem,
                                                aside.isEmpty() ? QStringLiteral("it cannot be renamed aside")
                                                                : QStringLiteral("renamed to ") + aside +
                                                                      QStringLiteral(", a new journal started")));
        if (aside.isEmpty() || !OpenLocal()) return {};
        if (!InsertRun(QSqlDatabase::database(kLocalName, false), stored, &problem)) {
            Report(QStringLiteral("the run is not kept in %1: %2").arg(g.settings.path, problem));
            return {};
        }
    }
    if (g.sender) g.sender->Kick();
    g.lastRunId = stored.stamp.runId;
    return stored.stamp.runId;
}

void Stop() {
    ++g.generation;
    g.scheduled = false;
    g.keeper.reset();  // before the sender, which it may ask for a pass
    g.sender.reset();
    CloseDatabase(kLocalName);
    g.localOpen = false;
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
