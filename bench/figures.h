// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the benchmarks print their figures: each with its goal, and whether
// every goal was met.

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline bool& AllMet() {
    static bool met = true;
    return met;
}

inline void Report(const char* what, double value, const char* unit, const char* goal, bool met) {
    std::printf("%-52s %10.3f %-5s goal %-22s %s\n", what, value, unit, goal, met ? "met" : "MISSED");
    AllMet() = AllMet() && met;
}

}  // namespace bench
