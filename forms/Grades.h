// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The school grades 2 to 5: the caption that states a grade and the file of
// its teacher's comment.  Each test has its own rule from its count of right
// answers to the grade; both show a grade in the same words.

#include <cstdint>

#include "platform/text.h"

struct TGrade {
    platform::AnsiString Caption;      // "Оценка: 4"
    platform::AnsiString CommentFile;  // "a4.txn", opened from the current directory
};

// The grade `mark` (2 to 5).
const TGrade& GradeFor(std::int32_t mark);
