// SPDX-License-Identifier: GPL-3.0-or-later
// Where the pupils' program keeps its journal when the environment names
// no home: nowhere, and it says so, instead of under the root folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#ifndef JOURNAL_DRIVER
#error "JOURNAL_DRIVER must name the driver program"
#endif

namespace {

// Runs the driver as a child process in an edited environment and judges it by its exit code, its
// output and the files on disk. KeepOneRun prepares the settings file and runtime folder, starts
// the driver and gathers the outcome in Ran. The exit code stays -1 unless the process ends
// normally in time, so the tests' check for 0 also catches a hang or a crash.
struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

// The journal through the pupils' program's own code, one run kept, with
// this environment besides the settings file (bounded).
Ran KeepOneRun(const QTemporaryDir& folder, QProcessEnvironment environment) {
    const QString settings = folder.filePath(QStringLiteral("settings.conf"));
    // Opening for writing creates the file empty, and the temporary closes it at once.
    QFile(settings).open(QIODevice::WriteOnly);
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // Qt warns on the error stream about a runtime folder that others can enter.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The environment is a copy, so the caller's stays as it was.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("JOURNAL_SETTINGS"), settings);
    QProcess driver;
    driver.setProcessEnvironment(environment);
    driver.setWorkingDirectory(folder.path());
    driver.start(QStringLiteral(JOURNAL_DRIVER), {QStringLiteral("api"), QStringLiteral("1")});
    Ran ran;
    // Each wait has its own 30 seconds; the second wait after the kill reaps the process before
    // its QProcess is destroyed.
    if (!driver.waitForStarted(30000) || !driver.waitForFinished(30000)) {
        driver.kill();
        driver.waitForFinished(5000);
        return ran;
    }
    ran.exitCode = driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
    ran.out = QString::fromUtf8(driver.readAllStandardOutput());
    ran.err = QString::fromUtf8(driver.readAllStandardError());
    return ran;
}

TEST(JournalPlace, WithNeitherHomeNorDataFolderNamedTheRunIsNotKeptAndTheLineSaysWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Qt would take the root folder for the home.
    const QString underRoot = QStringLiteral("/.local/share/school-quiz");
    // A folder that was there before the run proves nothing, so its absence is checked only if it
    // was absent at the start.
    const bool wasThere = QFileInfo::exists(underRoot);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    const Ran ran = KeepOneRun(folder, environment);
    EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    // The driver prints "-" for an empty run id, yet still exits with 0.
    EXPECT_TRUE(ran.out.contains(QStringLiteral("KEPT -\n"))) << ran.out.toStdString();
    EXPECT_TRUE(ran.err.contains(QStringLiteral("school-quiz: journal: попытка не сохранена: место журнала неизвестно"
                                                " (не заданы ни HOME, ни XDG_DATA_HOME")))
        << ran.err.toStdString();
    if (!wasThere) {
        EXPECT_FALSE(QFileInfo::exists(underRoot)) << "a journal was made under the root folder";
    }
}

TEST(JournalPlace, EitherOfThemNamesIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Both variables are removed before one is set, so each is shown to suffice alone. The folders
    // are named after the variables, so the second pass cannot find the first one's journal.
    for (const char* named : {"HOME", "XDG_DATA_HOME"}) {
        SCOPED_TRACE(named);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("HOME"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        const QString place = folder.filePath(QString::fromLatin1(named));
        environment.insert(QString::fromLatin1(named), place);
        const Ran ran = KeepOneRun(folder, environment);
        EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
        EXPECT_FALSE(ran.out.contains(QStringLiteral("KEPT -"))) << ran.out.toStdString();
        // HOME gets the usual "/.local/share" below it, while XDG_DATA_HOME is the data folder
        // itself.
        const QString journal =
            place + (QStringLiteral("HOME") == QString::fromLatin1(named) ? QStringLiteral("/.local/share") : QString()) +
            QStringLiteral("/school-quiz/journal.sqlite");
        EXPECT_TRUE(QFileInfo::exists(journal)) << journal.toStdString() << ": " << ran.err.toStdString();
    }
}

}  // namespace
