// school-quiz-report: the teacher's report on the class journal, as a page
// for the browser and for paper, or as a spreadsheet file; and the erasing
// of a pupil's runs.  Needs no display, except to open the page.

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUrl>

#include <cstdio>
#include <memory>

#include "arguments.h"
#include "csv.h"
#include "journals.h"
#include "page.h"
#include "settings.h"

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

// The journal the settings of the program name.
std::vector<Source> SourcesFromSettings() {
    const journal::Settings settings = journal::ReadSettings();
    if (!settings.problem.isEmpty()) Complain(settings.problem);
    if (settings.backend == journal::Backend::PostgreSql) return {{Source::Kind::Server, settings.connection}};
    return {{Source::Kind::SqliteFile, settings.path}};
}

// Writes to the file, replacing it only once everything is written, or to
// standard output.  What is not a regular file (/dev/null, a pipe) is
// written to as it is: replacing it would put a file in its place.
template <typename Write>
int Output(const QString& file, Write write) {
    if (file.isNull()) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || !write(out) || !out.flush())
            return Fail(QStringLiteral("стандартный вывод не принимает отчёт"));
        return kDone;
    }
    const QFileInfo target(file);
    if (target.exists() && !target.isFile()) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || !write(out) || !out.flush())
            return Fail(QStringLiteral("файл %1 не записан: %2").arg(file, out.errorString()));
        return kDone;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !write(out) || !out.commit())
        return Fail(QStringLiteral("файл %1 не записан: %2").arg(file, out.errorString()));
    return kDone;
}

bool Confirmed() {
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == u"да"_s || answer == u"д"_s || answer == u"yes"_s || answer == u"y"_s;
}

int Forget(const Options& options) {
    Filter pupil;
    pupil.className = options.filter.className;
    pupil.pupil = options.forget;
    Runs runs;
    if (auto failed = ReadRuns(options.sources, pupil, Detail::RunsOnly, runs)) return Fail(failed->line);
    const QString who = QStringLiteral("%1, класс %2").arg(options.forget, options.filter.className);
    if (runs.runs.empty()) {
        Line(stdout, QStringLiteral("В журнале нет запусков: ") + who + u'.');
        return kDone;
    }
    if (!options.yes) {
        const QString question = QStringLiteral("Будут удалены все запуски (%1): %2. Удалить? Введите «да»: ")
                                     .arg(who)
                                     .arg(runs.runs.size());
        const QByteArray bytes = question.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        if (!Confirmed()) {
            Line(stdout, QStringLiteral("Ничего не удалено."));
            return kDone;
        }
    }
    std::vector<QString> ids;
    ids.reserve(runs.runs.size());
    for (const Run& run : runs.runs) ids.push_back(run.runId);
    if (auto failed = DeleteRuns(options.sources, ids)) return Fail(failed->line);
    Line(stdout, QStringLiteral("Удалено запусков: %1 (%2).").arg(runs.runs.size()).arg(who));
    return kDone;
}

// A new file of its own for the page, readable by the teacher only, where
// the browser can read it.
int OpenInBrowser(const QByteArray& page) {
    // Without XDG_RUNTIME_DIR Qt would make up a folder and say so on
    // standard error; the temporary folder serves then.
    QString folder;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
#endif
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QTemporaryFile file(folder + QStringLiteral("/school-quiz-report-XXXXXX.html"));
    file.setAutoRemove(false);
    if (!file.open() || file.write(page) != page.size() || !file.flush())
        return Fail(QStringLiteral("страница не записана в %1: %2").arg(folder, file.errorString()));
    file.close();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.fileName())))
        return Fail(QStringLiteral("браузер не открылся; страница записана в %1").arg(file.fileName()));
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

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    const Parsed parsed = ParseArguments(Arguments(argc, argv));
    if (!parsed.options) {
        Complain(parsed.error);
        Line(stderr, Usage());
        return kBadArguments;
    }
    Options options = *parsed.options;
    if (options.help) {
        Line(stdout, Usage());
        return kDone;
    }
    // Only opening the browser needs the desktop.
    if (options.open && !HasDisplay())
        return Fail(QStringLiteral("нет экрана: --open работает только на рабочем столе (DISPLAY не задан)"));
    std::unique_ptr<QCoreApplication> application(options.open ? new QGuiApplication(argc, argv)
                                                               : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("school-quiz-report"));
    if (options.sources.empty()) options.sources = SourcesFromSettings();

    if (!options.forget.isNull()) return Forget(options);

    if (options.csv) {
        // Each line is written as it is read.
        AnswerLines lines;
        if (auto failed = lines.Open(options.sources, options.filter)) return Fail(failed->line);
        const int written = Output(options.output, [&](QIODevice& out) { return WriteCsv(lines, out); });
        if (lines.Failure()) return Fail(lines.Failure()->line);
        return written;
    }
    // The journals count what the page shows; the answers are never read.
    Summary summary;
    if (auto failed = ReadSummary(options.sources, options.filter, summary)) {
        Complain(failed->line);
        // From the menu there is no terminal to read that line in: the
        // browser shows why instead.
        if (options.open) OpenInBrowser(FailurePage(*failed, QDateTime::currentDateTime()).toUtf8());
        return kUnreadable;
    }
    const QDateTime made = QDateTime::currentDateTime();
    if (options.open) return OpenInBrowser(Page(summary, options.filter, made).toUtf8());
    return Output(options.output, [&](QIODevice& out) { return WritePage(summary, options.filter, made, out); });
}
