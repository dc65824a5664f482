// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal's settings, and the class list of the pupil's computer: the
// [journal] and [pupils] sections of the administrator's file
// school-quiz/school-quiz.conf in the first folder of $XDG_CONFIG_DIRS that
// holds one (/etc/xdg when the variable is unset), and of the user's file
// $XDG_CONFIG_HOME/school-quiz/school-quiz.conf, read as INI; a key in the
// user's file wins over the same key in the administrator's.
//
//   [journal]
//   backend=sqlite            ; sqlite (the default), postgresql or off
//   path=/srv/quiz/journal.sqlite      ; the local journal file
//   connection=service=school          ; libpq connection string (postgresql)
//
//   [pupils]
//   roster=/srv/quiz/3b.csv   ; the class list the registration window offers
//
//   [report]
//   classes=3Б, 4А            ; the teacher's own classes: what the report's menu entry opens
//
//   [practice]
//   threshold=3               ; seconds: a right answer slower than this is not yet fluent (2 to 6)

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace journal {

enum class Backend { Sqlite, PostgreSql, Off };

struct Settings {
    Backend backend = Backend::Sqlite;
    QString path;        // the local SQLite journal; empty when its place is unknown
    QString connection;  // the libpq connection string, as written
    QString roster;      // [pupils] roster: the class list file, as written; empty: none
    QString classes;     // [report] classes: the teacher's classes, separated by commas; empty: all
    // [practice] threshold, in milliseconds as written (the practice holds
    // it within 2 to 6 s); none when not set or not a number of seconds
    // (said in `problem`).
    std::optional<std::int64_t> practiceThresholdMs;
    // Empty, or why the settings were not all usable (an unknown backend):
    // one line for standard error.  The other keys still apply.
    QString problem;
};

// The administrator's and the user's settings files.
QString SystemSettingsFile();
QString UserSettingsFile();

// The sections and keys of a settings file that the programs do not know,
// one line each in Russian, with the nearest known name when one is near
// ("[jurnal] — неизвестный раздел; может быть, [journal]?").  Only names:
// the value of a mistyped key may be a password.  Empty for a missing file.
QStringList UnknownSettings(const QString& file);

// The local journal when `path` is not set:
// QStandardPaths::AppDataLocation/journal.sqlite, that is
// $XDG_DATA_HOME/school-quiz/journal.sqlite on Linux, else
// $HOME/.local/share/school-quiz/journal.sqlite.  Empty with neither of them
// set: the place is unknown (Qt would take the root folder for the home),
// and the programs say so instead of keeping a journal there.
QString DefaultJournalPath();

// Reads both files (a missing file counts as empty).  An unknown backend is
// reported in `problem` and the runs are kept in the local journal only.
Settings ReadSettings(const QString& systemFile = SystemSettingsFile(), const QString& userFile = UserSettingsFile());

}  // namespace journal
