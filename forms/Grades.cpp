// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Grades.h"

#include <array>

using namespace platform::literals;

const TGrade& GradeFor(std::int32_t mark) {
    static const std::array<TGrade, 4> kGrades = {{
        {"Оценка: 2"_a, "a2.txn"},
        {"Оценка: 3"_a, "a3.txn"},
        {"Оценка: 4"_a, "a4.txn"},
        {"Оценка: 5"_a, "a5.txn"},
    }};
    // Mark 4 gives index 2, the "a4.txn" entry; a mark below 2 wraps to a huge index, so at()
    // throws for it as for one above 5.
    return kGrades.at(static_cast<std::size_t>(mark - 2));
}
