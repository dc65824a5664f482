// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/counting/by_bits.h"

namespace report {

// Works from the right, so the leading text may hold blanks itself: "a b 3 4" with count 2 returns
// 3.
qsizetype SplitNumbers(QStringView text, std::int64_t* numbers, int count) {
    qsizetype end = text.size();
    for (int i = count - 1; i >= 0; --i) {
        const qsizetype blank = text.lastIndexOf(u' ', end - 1);
        // Even the first number needs a blank before it; later slots may already be filled.
        if (blank < 0) return -1;
        numbers[i] = text.mid(blank + 1, end - blank - 1).toLongLong();
        end = blank;
    }
    return end;
}

}  // namespace report
