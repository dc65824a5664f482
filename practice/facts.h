// SPDX-License-Identifier: GPL-3.0-or-later
// The 81 multiplication facts a × b, a and b from 1 to 9, and what a pupil
// types for one.

#pragma once

#include <optional>
#include <string_view>

namespace practice {

inline constexpr int kFacts = 81;

struct Fact {
    int a = 1;
    int b = 1;

    int Product() const { return a * b; }
    friend bool operator==(Fact, Fact) = default;
};

// 0..80, row by row of the 9 × 9 picture: 1 × 1, 1 × 2, … 9 × 9.
int IndexOf(Fact fact);
Fact FactAt(int index);
// b × a: the same product, a card of its own.
Fact Mirror(Fact fact);

// The number typed, spaces around it allowed; nothing when the text is
// empty, holds anything but digits, or has more than four of them.
std::optional<int> TypedNumber(std::string_view typed);

}  // namespace practice
