// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the journal keeps of the pupil's texts: a control character pasted
// into a name or an answer (a NUL, an escape, a tab, a line break) becomes a
// blank, and each text is kept up to kTextLimit characters, so that the
// three names of a run always fit in a row of the server's index
// runs_by_class.  The windows show what the pupil typed, as before.
//
// resources/sql/journal-schema.sql states the same limit in its CHECK
// constraints.

#include "journal/run.h"

namespace journal {

// Characters (Unicode code points) of each name and each typed answer.  At
// four bytes a character at most, three names take at most 2,400 bytes of
// an index row: PostgreSQL's B-tree accepts 2,704.
constexpr int kTextLimit = 200;

// A text as the journal keeps it (UTF-8 in, UTF-8 out; bytes that are no
// UTF-8 become U+FFFD).
std::string KeptText(const std::string& text);

// The run with every text as the journal keeps it.
Run KeptTexts(const Run& run);

}  // namespace journal
