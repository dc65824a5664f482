// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite's statements of the practice where they differ from a server's.
#include "report/engines/practice_engine.h"

using namespace Qt::StringLiterals;

namespace report {

const PracticeEngine& SqlitePracticeEngine() {
    static const PracticeEngine engine{
        u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('practice_sessions', 'practice_answers')"_s,
    };
    return engine;
}

}  // namespace report
