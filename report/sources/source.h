// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A journal the report reads (an SQLite file or a school's server), what
// it says when one cannot be read, and a run it could not have written.

#include <QString>

#include "report/sources/runs.h"

namespace report {

struct Source {
    enum class Kind { SqliteFile, Server };
    Kind kind = Kind::SqliteFile;
    QString location;  // the file, or the libpq connection string

    // How an error line names this journal: the file, or the server by its
    // host and database; never the connection string (it may hold a password).
    QString Name() const;
};

// A journal that could not be read: one line for standard error (after the
// program's name), naming the journal and the cause; and the same parts
// apart, for the page that says so.
struct SourceError {
    // What a teacher can do about it differs by these.
    enum class Trouble {
        Missing,  // no journal file there (yet)
        Denied,   // a folder on the way that this account may not enter
        Busy,     // another program holds the file
        Other,    // damaged, not a journal, the server unreachable or refusing
    };
    QString line;
    Source::Kind kind = Source::Kind::SqliteFile;
    QString journal;  // Source::Name()
    QString cause;
    Trouble trouble = Trouble::Other;
};

// A run the program could not have written (a count of right answers
// beyond 0-20, a grade beyond 2-5, a factor beyond 1-9, a product other
// than the factors'): the page and the files show it apart as a damaged
// record with its journal, and count it nowhere.
struct DamagedRun {
    QString journal;  // Source::Name()
    Run run;          // as the journal holds it, without answers
};

// Whether a run's own values, or one of its answers, are beyond what the
// program writes: the test the journals' statements make, where the
// values are read anyway.
bool DamagedValues(const Run& run);
bool DamagedValues(const Answer& answer);

}  // namespace report
