// SPDX-License-Identifier: GPL-3.0-or-later

#include "practice/facts.h"

namespace practice {

// Numbers the facts for use as array indices, 3 × 8 giving 2 * 9 + 7 = 25, and reads typed text
// into a number.
int IndexOf(Fact fact) { return (fact.a - 1) * 9 + (fact.b - 1); }

Fact FactAt(int index) { return {index / 9 + 1, index % 9 + 1}; }

Fact Mirror(Fact fact) { return {fact.b, fact.a}; }

std::optional<int> TypedNumber(std::string_view typed) {
    const auto first = typed.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    typed = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    // Counted after trimming, so outer spaces are free; 9999 at most keeps the sum below from
    // overflowing.
    if (typed.size() > 4) return std::nullopt;
    int number = 0;
    for (const char c : typed) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

}  // namespace practice
