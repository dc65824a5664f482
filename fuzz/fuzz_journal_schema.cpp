// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a journal's objects: random objects added to a sound local
// journal (tables, columns, constraints, indexes, views, triggers, planted
// statistics, tables redefined, any statement at all).  The check never
// crashes; a journal left exactly as the program made it is never refused;
// and a journal it lets through behaves as the program's own: every run
// kept, erasing one run erases exactly it, no statistics, the same columns
// and links.

#include <QByteArray>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "journal/connection.h"
#include "journal/schema.h"
#include "journal/sqlite.h"
#include "journal/store.h"

namespace {

// SQLite compares identifiers without regard to case or quotes, so Runs and "runs" name the same
// table as runs, while notes and x belong to no table of the program.
const char* const kNames[] = {
    "runs",  "answers",      "delivered", "refused", "runs_by_class", "runs_by_pupil",          "runs_by_time",
    "notes", "sqlite_stat1", "x",         "Runs",    "\"runs\"",      "sqlite_autoindex_runs_1"};
const char* const kColumns[] = {"run_id", "first_name", "surname", "class_name", "grade", "link", "x", "typed_text"};
const char* const kTypes[] = {"TEXT", "INTEGER", "BLOB", "", "BIGINT"};
// The last entry refuses the surname that Run() files. Entries that speak of x or surname only
// work in a table that has such a column; elsewhere SQLite rejects the statement.
const char* const kConstraints[] = {"",
                                    "NOT NULL",
                                    "PRIMARY KEY",
                                    "UNIQUE",
                                    "CHECK (x <> 'a')",
                                    "REFERENCES runs (run_id) ON DELETE CASCADE",
                                    "GENERATED ALWAYS AS (printf('%.*c', 1000, 'x')) VIRTUAL",
                                    "DEFAULT 1",
                                    "COLLATE NOCASE",
                                    "CHECK (surname NOT LIKE 'И%')"};
// Run() gives each of its runs the same pupil, so the primary key or the UNIQUE here would make
// the second InsertRun fail.
const char* const kTableConstraints[] = {"PRIMARY KEY (surname, first_name, class_name)", "CHECK (grade > 2)",
                                         "UNIQUE (surname)", "FOREIGN KEY (run_id) REFERENCES runs (run_id)"};

// N is deduced from the array, so a word added to a list is picked without any other change. The
// range includes both ends, hence N - 1; once the input is used up the first word is returned.
template <std::size_t N>
QString Pick(FuzzedDataProvider& in, const char* const (&words)[N]) {
    return QString::fromUtf8(words[in.ConsumeIntegralInRange<std::size_t>(0, N - 1)]);
}

// The program's own statement for `table`, without IF NOT EXISTS.
QString OwnTable(const QString& table) {
    // The blank after the name makes the whole word match, so that a longer table name with the
    // same beginning is not taken.
    for (const QString& statement : journal::SchemaStatements())
        if (statement.startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QLatin1Char(' ')))
            return QString(statement).replace(QStringLiteral(" IF NOT EXISTS"), QString());
    return {};
}

QStringList Statements(FuzzedDataProvider& in) {
    QStringList out;
    const int count = in.ConsumeIntegralInRange(1, 4);
    // An input that runs out early yields fewer statements, or none at all for an empty one; the
    // journal then stays as it was made and must not be refused.
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const QString name = Pick(in, kNames), table = Pick(in, kNames), column = Pick(in, kColumns);
        switch (in.ConsumeIntegralInRange(0, 11)) {
        case 0:
            out << QStringLiteral("CREATE TABLE %1 (%2 %3 %4)").arg(name, column, Pick(in, kTypes), Pick(in, kConstraints));
            break;
        case 1: out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(name, table, column); break;
        case 2: out << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)").arg(name, table, column); break;
        case 3: out << QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM %3").arg(name, column, table); break;
        case 4: out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN SELECT 1; END").arg(name, table); break;
        case 5:
            out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3 %4")
                       .arg(table, column, Pick(in, kTypes), Pick(in, kConstraints));
            break;
        case 6:
            // ANALYZE comes first because SQLite reserves names beginning with sqlite_ and creates
            // sqlite_stat1 itself; only then can a row be planted in it.
            out << QStringLiteral("ANALYZE")
                << QStringLiteral("INSERT INTO sqlite_stat1 VALUES ('answers', 'sqlite_autoindex_answers_1', '2000000 2000000')");
            break;
        case 7: {
            // runs or answers redefined: a column or a constraint more.
            const QString own = OwnTable(in.ConsumeBool() ? QStringLiteral("runs") : QStringLiteral("answers"));
            // The suffix _2 sets the new column apart from the table's own: surname becomes
            // surname_2.
            const QString more = in.ConsumeBool()
                                     ? QStringLiteral(", %1_2 %2 %3").arg(column, Pick(in, kTypes), Pick(in, kConstraints))
                                     : QStringLiteral(", ") + Pick(in, kTableConstraints);
            // With IF NOT EXISTS gone, words 0 and 1 are CREATE and TABLE, and word 2 is the
            // table.
            const QString target = own.section(QLatin1Char(' '), 2, 2);
            // The old table has to go before its name can be used again. The addition replaces the
            // last closing parenthesis and a new one follows: "(a, b)" becomes "(a, b, UNIQUE
            // (surname))".
            out << QStringLiteral("DROP TABLE ") + target
                << own.left(own.lastIndexOf(QLatin1Char(')'))) + more + QLatin1Char(')');
            break;
        }
        case 8: {
            // An index of the program's own, made again as it was, in
            // another layout: still the program's.
            out << QStringLiteral("DROP INDEX runs_by_class")
                << QStringLiteral("create index runs_by_class on runs(class_name,\n surname , first_name)");
            break;
        }
        case 9: out << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, name); break;
        case 10:
            out << QStringLiteral("DROP %1 %2").arg(in.ConsumeBool() ? QStringLiteral("TABLE") : QStringLiteral("INDEX"), name);
            break;
        // Choice 11 runs raw input as SQL, up to its first NUL because of c_str().
        default: out << QString::fromUtf8(in.ConsumeRandomLengthString(200).c_str()); break;
        }
    }
    return out;
}

// One string per row, with 0x1f after each value so that "a", "bc" and "ab", "c" stay different. A
// failed query gives one "(failed)" row, which a caller expecting no rows cannot mistake for an
// empty result.
std::vector<std::string> Rows(QSqlDatabase& db, const QString& sql) {
    std::vector<std::string> rows;
    QSqlQuery query(db);
    if (!query.exec(sql)) return {"(failed)"};
    while (query.next()) {
        std::string row;
        for (int i = 0; i < query.record().count(); ++i) row += query.value(i).toString().toStdString() + '\x1f';
        rows.push_back(row);
    }
    return rows;
}

// What the program reads of a journal's tables, by SQLite's own account.
// (A table or index that is missing is no foreign object: an older journal
// lacks some.)
std::vector<std::string> Shape(QSqlDatabase& db) {
    std::vector<std::string> shape;
    for (const char* table : {"runs", "answers", "delivered", "refused"})
        for (const char* pragma : {"table_xinfo", "foreign_key_list"})
            for (const std::string& row :
                 Rows(db, QStringLiteral("PRAGMA %1(%2)").arg(QLatin1String(pragma), QLatin1String(table))))
                shape.push_back(std::string(table) + pragma + row);
    return shape;
}

// n must be a single digit, as it completes the seconds of the time stamp. Runs differ only in
// their id and time.
journal::StoredRun Run(int n) {
    journal::StoredRun stored;
    stored.run = {"Маша", "Иванова", "3Б", 20, 5, {}};
    for (int k = 1; k <= 20; ++k) stored.run.answers.push_back({k, 2, 3, 6, "6", 6, {}});
    stored.stamp = {"run-" + std::to_string(n), "2026-12-18T10:00:0" + std::to_string(n) + ".000Z", 180, "1.0.0", "pc"};
    return stored;
}

// Gives -1 when the table cannot be read, as distinct from 0 for an empty one.
long Count(QSqlDatabase& db, const char* table) {
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)) && query.next()
               ? query.value(0).toLongLong()
               : -1;
}

// VM steps of SQLite, in thousands, that one input may take.
int gSteps = 0;
// A nonzero result makes SQLite interrupt the running statement. The count runs on across
// statements, so the budget covers the whole input.
int Progress(void*) { return ++gSteps > 10000; }

// A journal let through keeps and erases runs as the program's own does.
void ExpectSound(QSqlDatabase& db, const std::vector<std::string>& shape) {
    // Rows may be missing from the original shape, but a new or altered one aborts.
    for (const std::string& row : Shape(db))
        if (std::find(shape.begin(), shape.end(), row) == shape.end()) std::abort();
    if (!Rows(db, QStringLiteral("SELECT name FROM sqlite_schema WHERE name LIKE 'sqlite_stat%'")).empty()) std::abort();
    // SQLite leaves foreign keys off by default, per connection; without them the DELETE below
    // would leave the answers of run-2 behind.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // A journal whose runs or answers were dropped or renamed has nowhere to keep a run.
    if (Count(db, "runs") < 0 || Count(db, "answers") < 0) return;
    QString problem;
    for (int n = 1; n <= 3; ++n)
        if (!journal::InsertRun(db, Run(n), &problem)) std::abort();
    // Three runs of 20 answers make 60; erasing run-2 must leave 2 and 40.
    if (Count(db, "runs") != 3 || Count(db, "answers") != 60) std::abort();
    if (!QSqlQuery(db).exec(QStringLiteral("DELETE FROM runs WHERE run_id = 'run-2'"))) std::abort();
    if (Count(db, "runs") != 2 || Count(db, "answers") != 40) std::abort();
    if (Rows(db, QStringLiteral("SELECT first_name FROM runs")) != std::vector<std::string>(2, "Маша\x1f")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt's SQL drivers are plugins and need an application object; static keeps it alive for all
    // inputs.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const QString name = QStringLiteral("fuzz-journal");
    {
        // The enclosing block ends db before CloseDatabase, since Qt wants no copy of a connection
        // in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        QString problem;
        if (!db.open() || !journal::CreateTables(db, journal::Place::Local, &problem)) std::abort();
        // A statement that would run for ever (a recursive view) is cut.
        sqlite3* handle = *static_cast<sqlite3* const*>(db.driver()->handle().data());
        gSteps = 0;
        sqlite3_progress_handler(handle, 1000, Progress, nullptr);
        // Caps a string, blob or row at 1,048,576 bytes, so a statement cannot build huge values.
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 1 << 20);
        const std::vector<std::string> pristine = Rows(db,
                                                       QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema"));
        const std::vector<std::string> shape = Shape(db);
        // Failures are ignored: many statements name things that do not exist, and only what took
        // effect matters.
        for (const QString& statement : Statements(in)) QSqlQuery(db).exec(statement);
        QStringList foreign;
        QSqlError error;
        // When the check itself fails, nothing is asserted about the journal.
        if (journal::ForeignObjects(db, &foreign, &error)) {
            const bool untouched = Rows(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema")) == pristine;
            if (untouched && !foreign.isEmpty()) std::abort();
            if (foreign.isEmpty()) ExpectSound(db, shape);
        }
    }
    journal::CloseDatabase(name);
    return 0;
}
