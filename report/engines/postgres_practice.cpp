// SPDX-License-Identifier: GPL-3.0-or-later
// A PostgreSQL server's statements of the practice where they differ from
// SQLite's: the tables looked for in the schema the report reads, and
// only those the account may read.
#include "report/engines/practice_engine.h"

using namespace Qt::StringLiterals;

namespace report {

const PracticeEngine& PostgresPracticeEngine() {
    static const PracticeEngine engine{
        // An account that may read the runs alone reads no practice.
        u"SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() AND tablename IN ('practice_sessions', "
        "'practice_answers') AND has_table_privilege(quote_ident(schemaname) || '.' || quote_ident(tablename), "
        "'SELECT')"_s,
        // Two statements per pupil cost a server's page 2.5 s of 3.6 s at
        // 100,000 runs and as many practice answers (1,908 pupils): 200
        // spellings at a time, each by the index of the names.
        200,
        u"SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() AND tablename IN ('practice_sessions', "
        "'practice_answers')"_s,
    };
    return engine;
}

}  // namespace report
