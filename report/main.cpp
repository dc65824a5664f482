// SPDX-License-Identifier: GPL-3.0-or-later
// school-quiz-report: the teacher's report on the class journal, as a page
// for the browser and for paper, or as a spreadsheet file; and the erasing
// of a pupil's runs.  Needs no display, except to open the page.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "report/arguments.h"
#include "report/csv/answers_file.h"
#include "report/forget/forget.h"
#include "report/sources/journals.h"
#include "roster/matching.h"
#include "roster/names.h"
#include "report/page/page.h"
#include "roster/roster.h"
#include "journal/settings.h"

using namespace Qt::StringLiterals;

namespace {

using namespace report;

constexpr int kDone = 0;
constexpr int kUnreadable = 1;
constexpr int kBadArguments = 2;

void Line(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// One line on standard error, named by the program.
void Complain(const QString& text) { Line(stderr, u"school-quiz-report: "_s + text); }

int Fail(const QString& text) {
    Complain(text);
    return kUnreadable;
}

// The journal the settings of the program name; none when its place is
// unknown.
std::vector<Source> SourcesFromSettings() {
    const journal::Settings settings = journal::ReadSettings();
    if (!settings.problem.isEmpty()) Complain(settings.problem);
    if (settings.backend == journal::Backend::PostgreSql) return {{Source::Kind::Server, settings.connection}};
    if (settings.path.isEmpty()) return {};
    return {{Source::Kind::SqliteFile, settings.path}};
}

// The class list: the files given with --roster, else the one the
// settings name ([pupils] roster), else none (null).  A list that cannot
// be used stops the report: a page made without it would show the class
// differently from what the teacher asked for.
bool ReadClassList(const Options& options, std::unique_ptr<RosterIndex>& list) {
    std::vector<QString> files = options.rosters;
    if (files.empty()) {
        const QString named = journal::ReadSettings().roster;
        if (!named.isEmpty()) files.push_back(named);
    }
    if (files.empty()) return true;
    std::vector<RosterPupil> pupils;
    for (const QString& file : files) {
        QString error;
        if (!ReadRoster(file, pupils, error)) {
            Complain(error);
            return false;
        }
    }
    list = std::make_unique<RosterIndex>(std::move(pupils));
    return true;
}

// Whether the file is kept from being replaced: the teacher may not write
// it, or, for the superuser, who may write anything, it has no write
// permission for anyone.
bool Protected(const QString& file) {
    const QByteArray name = QFile::encodeName(file);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) return false;
    return ::access(name.constData(), W_OK) != 0 || (status.st_mode & 0222) == 0;
}

// Writes to the file, replacing it only once everything is written, or to
// standard output.  What is not a regular file (/dev/null, a pipe) is
// written to as it is: replacing it would put a file in its place.  The
// page and the spreadsheet file hold children's names: a new file is
// readable by its owner only; a file replaced keeps the rights it had.
template <typename Write>
int Output(const Options& options, Write write) {
    if (options.ToStandardOutput()) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || !write(out) || !out.flush())
            return Fail(QStringLiteral("стандартный вывод не принимает отчёт"));
        return kDone;
    }
    const QString& file = options.output;
    const QFileInfo target(file);
    if (target.exists() && !target.isFile()) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || !write(out) || !out.flush())
            return Fail(QStringLiteral("файл %1 не записан: %2").arg(file, out.errorString()));
        return kDone;
    }
    if (target.exists() && Protected(file))
        return Fail(QStringLiteral("файл %1 не записан: он защищён от записи").arg(file));
    QSaveFile out(file);
    // The file is made under its final rights: nobody else can open it
    // while it is being written.
    const mode_t previous = ::umask(077);
    const bool opened = out.open(QIODevice::WriteOnly);
    ::umask(previous);
    if (!opened || !write(out) || !out.commit())
        return Fail(QStringLiteral("файл %1 не записан: %2").arg(file, out.errorString()));
    return kDone;
}

// Whether -o names a folder: one that is there, or a name ending in '/'.
bool IsFolder(const QString& output) { return output.endsWith(u'/') || QFileInfo(output).isDir(); }

// The overview (index.html) and each class's own page, in the folder
// (made, readable by the teacher only, when it is not there): a page a
// browser opens whatever the number of classes.
int WriteFolder(const Options& options, const QString& folder, const Summary& summary, const QDateTime& made,
                const PageOptions& page) {
    const mode_t previous = ::umask(077);
    const bool made_ = QDir().mkpath(folder);
    ::umask(previous);
    if (!made_) return Fail(QStringLiteral("папка %1 не создана").arg(folder));
    const QString overview = QStringLiteral("index.html");
    std::vector<QString> names;
    for (std::size_t c = 0; c < summary.classes.size(); ++c) names.push_back(ClassPageName(summary.classes[c], c));
    Options one = options;
    for (std::size_t c = 0; c < summary.classes.size(); ++c) {
        one.output = QDir(folder).filePath(names[c]);
        const int written = Output(one, [&](QIODevice& out) {
            return WriteClassPage(summary, c, options.filter, made, overview, out, page);
        });
        if (written != kDone) return written;
    }
    one.output = QDir(folder).filePath(overview);
    return Output(one, [&](QIODevice& out) { return WriteOverview(summary, options.filter, made, names, out, page); });
}

// The teacher's own classes ([report] classes=), for the menu entry: the
// others are left out of what it opens (when none of them has attempts
// yet, every class is, rather than an empty page).
void KeepTeachersClasses(Summary& summary) {
    const QString named = journal::ReadSettings().classes;
    if (named.isEmpty()) return;
    std::vector<Filter> classes;
    for (const QString& klass : named.split(u',', Qt::SkipEmptyParts))
        if (!klass.trimmed().isEmpty()) classes.push_back(Filter{klass.trimmed(), {}, {}, {}});
    std::vector<ClassSummary> kept;
    const auto mine = [&](const ClassSummary& klass) {
        return std::any_of(classes.begin(), classes.end(), [&](const Filter& f) { return f.SelectsClass(klass.className); });
    };
    if (std::none_of(summary.classes.begin(), summary.classes.end(), mine)) return;
    for (ClassSummary& klass : summary.classes)
        if (mine(klass)) kept.push_back(std::move(klass));
    summary.classes = std::move(kept);
    summary.runCount = 0;
    for (const ClassSummary& klass : summary.classes) summary.runCount += klass.runCount;
}

bool Confirmed() {
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == u"да"_s || answer == u"д"_s || answer == u"yes"_s || answer == u"y"_s;
}

// Erases the pupil's attempts from every journal given.  Nothing to erase
// ends with code 1: the teacher asked for a pupil to be gone, and a name
// that is not in the journals (mistyped, or the wrong class) leaves that
// pupil's attempts where they were.  Answering «нет» is the teacher's own
// choice, and ends with 0.
int Forget(const Options& options, const RosterIndex* classList) {
    ForgetPlan plan;
    if (auto failed = PlanForgetting(options.sources, options.filter.className, options.forget, classList, plan))
        return Fail(failed->line);
    if (!plan.Found()) {
        const QStringList lines = ForgetNotFound(plan);
        Complain(lines.front());
        for (qsizetype i = 1; i < lines.size(); ++i) Line(stderr, lines[i]);
        return kUnreadable;
    }
    if (!options.yes) {
        const QByteArray bytes = ForgetQuestion(plan, options.sources).toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        if (!Confirmed()) {
            Line(stdout, QStringLiteral("Ничего не удалено."));
            return kDone;
        }
    }
    // What the journals deleted, which another writer may have changed
    // since they were read.
    std::vector<Erased> deleted;
    const auto failed = DeleteRuns(options.sources, plan.runIds, plan.sessionIds, &deleted);
    for (const QString& line : ForgetDeleted(plan, options.sources, deleted)) Line(stdout, line);
    if (failed) {
        Complain(failed->line);
        // Every journal erased, one of them with old rows still in its log.
        if (deleted.size() < options.sources.size()) Line(stderr, ForgetStopped());
        return kUnreadable;
    }
    Line(stdout, ForgetUnreached());
    return kDone;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)

// The desktop's opener is given this long to say that it failed.  Where no
// desktop of a known kind runs, xdg-open runs a browser that was not
// running yet in the foreground until it is closed: an opener still running
// then has started one.
constexpr int kOpenerAnswerMs = 5000;

// Hands the page to the desktop's opener, xdg-open, in a session of its
// own, so that it outlives the report; empty when it opened the page (or
// still runs), else why not.
QString HandToBrowser(const QUrl& page) {
    const QByteArray address = page.toEncoded();
    char program[] = "xdg-open";
    char* arguments[] = {program, const_cast<char*>(address.constData()), nullptr};
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t opener = 0;
    const int failed = ::posix_spawnp(&opener, program, nullptr, &attributes, arguments, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (failed == ENOENT) return QStringLiteral("нет программы xdg-open");
    if (failed) return QStringLiteral("xdg-open не запускается: %1").arg(QString::fromLocal8Bit(std::strerror(failed)));
    const QDeadlineTimer answer(kOpenerAnswerMs);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(opener, &status, WNOHANG);
        if (ended == opener) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
            if (WIFEXITED(status)) return QStringLiteral("xdg-open завершился с кодом %1").arg(WEXITSTATUS(status));
            return QStringLiteral("xdg-open прерван сигналом %1").arg(WTERMSIG(status));
        }
        if ((ended < 0 && errno != EINTR) || answer.hasExpired()) return {};
        ::usleep(10000);
    }
}

#else

QString HandToBrowser(const QUrl& page) {
    return QDesktopServices::openUrl(page) ? QString() : QStringLiteral("нет программы, которая открывает страницы");
}

#endif

// A new file of its own for the page, readable by the teacher only, where
// the browser can read it.
QString BrowsersFolder() {
    // Without XDG_RUNTIME_DIR Qt would make up a folder and say so on
    // standard error; the temporary folder serves then.
    QString folder;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
#endif
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
}

// The overview and the classes' pages in a new folder of their own, the
// overview opened.
int OpenFolderInBrowser(const Options& options, const Summary& summary, const QDateTime& made, const PageOptions& page) {
    QTemporaryDir folder(BrowsersFolder() + QStringLiteral("/school-quiz-report-XXXXXX"));
    folder.setAutoRemove(false);
    if (!folder.isValid()) return Fail(QStringLiteral("папка для страниц не создана в %1").arg(BrowsersFolder()));
    if (const int written = WriteFolder(options, folder.path(), summary, made, page); written != kDone) return written;
    const QString overview = QDir(folder.path()).filePath(QStringLiteral("index.html"));
    const QString why = HandToBrowser(QUrl::fromLocalFile(overview));
    if (!why.isEmpty())
        return Fail(QStringLiteral("браузер не открылся (%1); страницы записаны в %2").arg(why, folder.path()));
    Line(stdout, overview);
    return kDone;
}

int OpenInBrowser(const QByteArray& page) {
    const QString folder = BrowsersFolder();
    QTemporaryFile file(folder + QStringLiteral("/school-quiz-report-XXXXXX.html"));
    file.setAutoRemove(false);
    if (!file.open() || file.write(page) != page.size() || !file.flush())
        return Fail(QStringLiteral("страница не записана в %1: %2").arg(folder, file.errorString()));
    file.close();
    const QString why = HandToBrowser(QUrl::fromLocalFile(file.fileName()));
    if (!why.isEmpty())
        return Fail(QStringLiteral("браузер не открылся (%1); страница записана в %2").arg(why, file.fileName()));
    Line(stdout, file.fileName());
    return kDone;
}

bool HasDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// A journal open for reading takes up to three files, and a school's
// journals are all open at once: the report may open as many files as the
// system lets it, not only the usual first share of them.
void AllowOpenFiles() {
    constexpr rlim_t kEnough = 1 << 16;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= std::min(limit.rlim_max, kEnough)) return;
    limit.rlim_cur = std::min(limit.rlim_max, kEnough);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The spreadsheet file of runs: each line is written as it is read, named
// as the page names it.
int WriteRunsFile(const Options& options, const RosterIndex* classList) {
    RunSurvey survey;
    if (auto failed = survey.Read(options.sources, options.filter)) return Fail(failed->line);
    const SheetNames names(survey, options.filter, classList);
    RunLines runs;
    if (auto failed = runs.Open(options.sources, options.filter, &survey)) return Fail(failed->line);
    const int written = Output(options, [&](QIODevice& out) { return WriteRunsCsv(runs, names, out); });
    if (runs.Failure()) return Fail(runs.Failure()->line);
    return written;
}

// The spreadsheet file of answers: each line is written as it is read.
// Copies of one run that differ can only be among several journals.
int WriteAnswersFile(const Options& options) {
    RunSurvey survey;
    if (options.sources.size() > 1)
        if (auto failed = survey.Read(options.sources, options.filter)) return Fail(failed->line);
    AnswerLines lines;
    if (auto failed = lines.Open(options.sources, options.filter)) return Fail(failed->line);
    const int written = Output(options, [&](QIODevice& out) { return WriteCsv(lines, &survey, out); });
    if (lines.Failure()) return Fail(lines.Failure()->line);
    return written;
}

// The practice file: the page's own counting, each practising pupil's
// facts written from it.
int WritePracticeFile(const Options& options, const RosterIndex* classList) {
    Summary summary;
    if (auto failed = ReadSummary(options.sources, options.filter, summary, classList, nullptr,
                                  journal::ReadSettings().practiceThresholdMs))
        return Fail(failed->line);
    return Output(options, [&](QIODevice& out) { return WritePracticeCsv(summary, out); });
}

// The page, a folder of pages or the browser's: the journals count what
// the page shows; the answers are never read.
int MakePage(const Options& options, const RosterIndex* classList) {
    Summary summary;
    std::vector<DamagedRun> damaged;
    if (auto failed = ReadSummary(options.sources, options.filter, summary, classList, &damaged,
                                  journal::ReadSettings().practiceThresholdMs)) {
        Complain(failed->line);
        // From the menu there is no terminal to read that line in: the
        // browser shows why instead.
        if (options.open) OpenInBrowser(FailurePage(*failed, QDateTime::currentDateTime()).toUtf8());
        return kUnreadable;
    }
    const QDateTime made = QDateTime::currentDateTime();
    PageOptions page{options.sources, options.fold, {{}, std::move(damaged)}};
    // Copies of one run that differ can only be among several journals.
    if (options.sources.size() > 1) {
        RunSurvey survey;
        if (auto failed = survey.Read(options.sources, options.filter)) return Fail(failed->line);
        page.troubles.conflicts = survey.Conflicts();
    }
    if (options.open) {
        if (options.filter.className.isNull()) KeepTeachersClasses(summary);
        if (summary.classes.size() > kFewClasses) return OpenFolderInBrowser(options, summary, made, page);
        return OpenInBrowser(Page(summary, options.filter, made, page).toUtf8());
    }
    if (!options.ToStandardOutput() && IsFolder(options.output))
        return WriteFolder(options, options.output, summary, made, page);
    return Output(options, [&](QIODevice& out) { return WritePage(summary, options.filter, made, out, page); });
}

}  // namespace

int main(int argc, char** argv) {
    const Parsed parsed = ParseArguments(Arguments(argc, argv));
    if (!parsed.options) {
        if (parsed.noSpan) return Fail(parsed.error);
        Complain(parsed.error);
        Line(stderr, Usage());
        return kBadArguments;
    }
    Options options = *parsed.options;
    if (options.help) {
        Line(stdout, Usage());
        return kDone;
    }
    AllowOpenFiles();
    // Only opening the browser needs the desktop.
    if (options.open && !HasDisplay())
        return Fail(QStringLiteral("нет экрана: --open работает только на рабочем столе (DISPLAY не задан)"));
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // xdg-open opens the page: the report itself needs no desktop.
    QCoreApplication application(argc, argv);
#else
    std::unique_ptr<QCoreApplication> application(options.open ? new QGuiApplication(argc, argv)
                                                               : new QCoreApplication(argc, argv));
#endif
    QCoreApplication::setApplicationName(QStringLiteral("school-quiz-report"));
    // The given names of the school, beside the settings, add to the installed ones.
    GivenNames::SetFolders({QFileInfo(journal::SystemSettingsFile()).absolutePath(),
                            QFileInfo(journal::UserSettingsFile()).absolutePath()});
    if (options.sources.empty()) options.sources = SourcesFromSettings();
    if (options.sources.empty())
        return Fail(QStringLiteral("место журнала неизвестно: не заданы ни HOME, ни XDG_DATA_HOME; "
                                   "назовите журнал: --journal ФАЙЛ или path= в разделе [journal] настроек"));

    std::unique_ptr<RosterIndex> classList;  // null: no class list
    if (!ReadClassList(options, classList)) return kUnreadable;

    if (!options.forget.isNull()) return Forget(options, classList.get());

    if (options.csv && options.csvRuns) return WriteRunsFile(options, classList.get());
    if (options.csv && options.csvPractice) return WritePracticeFile(options, classList.get());
    if (options.csv) return WriteAnswersFile(options);
    return MakePage(options, classList.get());
}
