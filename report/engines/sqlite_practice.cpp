// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite's statements of the practice where they differ from a server's.
#include "report/engines/practice_engine.h"

using namespace Qt::StringLiterals;

namespace report {

const PracticeEngine& SqlitePracticeEngine() {
    static const PracticeEngine engine{
        u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('practice_sessions', 'practice_answers')"_s,
        // One pupil at a time: SQLite's statements cost next to nothing,
        // and a pupil's few names find their runs by the index at once
        // (200 spellings at a time: 4.3 s against 3.6 s for the page at
        // 100,000 runs and as many practice answers).
        1,
        u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('practice_sessions', 'practice_answers')"_s,
    };
    return engine;
}

}  // namespace report
