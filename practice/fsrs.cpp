// SPDX-License-Identifier: GPL-3.0-or-later

#include "practice/fsrs.h"

#include <algorithm>
#include <cmath>

namespace practice {

namespace {

constexpr double kMinStability = 0.001;
constexpr double kMaxStability = 36500;

double W(const Parameters& parameters, int index) { return parameters.w[static_cast<std::size_t>(index)]; }

double Number(Grade grade) { return static_cast<int>(grade); }

// The curve passes through recall 0.9 at t = stability whatever the decay.
double Factor(const Parameters& parameters) { return std::pow(0.9, -1.0 / W(parameters, 20)) - 1.0; }

double StabilityWithin(double stability) { return std::clamp(stability, kMinStability, kMaxStability); }

// D0(G) = w4 - e^(w5 (G - 1)) + 1, unclamped: the mean reversion pulls
// towards D0(Easy) as it stands, below 1 with the default weights.
double InitialDifficulty(const Parameters& parameters, double grade) {
    return W(parameters, 4) - std::exp(W(parameters, 5) * (grade - 1.0)) + 1.0;
}

// A step of -w6 (G - 3), damped as difficulty nears 10, then a pull of w7
// towards the difficulty of a first Easy.
double NextDifficulty(const Parameters& parameters, double difficulty, Grade grade) {
    const double step = -W(parameters, 6) * (Number(grade) - 3.0);
    const double damped = difficulty + step * (10.0 - difficulty) / 9.0;
    const double reverted = W(parameters, 7) * InitialDifficulty(parameters, 4.0) + (1.0 - W(parameters, 7)) * damped;
    return std::clamp(reverted, 1.0, 10.0);
}

double StabilityAfterRecall(const Parameters& parameters, Memory memory, double recall, Grade grade) {
    const double hard = grade == Grade::Hard ? W(parameters, 15) : 1.0;
    const double growth = std::exp(W(parameters, 8)) * (11.0 - memory.difficulty) *
                          std::pow(memory.stability, -W(parameters, 9)) *
                          (std::exp(W(parameters, 10) * (1.0 - recall)) - 1.0) * hard;
    return StabilityWithin(memory.stability * (1.0 + growth));
}

// After a lapse, never above the stability a same-day Again would leave.
double StabilityAfterLapse(const Parameters& parameters, Memory memory, double recall) {
    const double forgotten = W(parameters, 11) * std::pow(memory.difficulty, -W(parameters, 12)) *
                             (std::pow(memory.stability + 1.0, W(parameters, 13)) - 1.0) *
                             std::exp(W(parameters, 14) * (1.0 - recall));
    const double ceiling = memory.stability / std::exp(W(parameters, 17) * W(parameters, 18));
    return std::max(kMinStability, std::min(ceiling, StabilityWithin(forgotten)));
}

// S' = S e^(w17 (G - 3 + w18)) S^-w19: a same-day answer barely moves a
// stable card; Good or better never lowers it.
double StabilityShortTerm(const Parameters& parameters, double stability, Grade grade) {
    double increase = std::exp(W(parameters, 17) * (Number(grade) - 3.0 + W(parameters, 18))) *
                      std::pow(stability, -W(parameters, 19));
    if (grade == Grade::Good) increase = std::max(increase, 1.0);
    return StabilityWithin(stability * increase);
}

}  // namespace

double Recall(const Parameters& parameters, double stability, int elapsed_days) {
    return std::pow(1.0 + Factor(parameters) * elapsed_days / stability, -W(parameters, 20));
}

Memory FirstMemory(const Parameters& parameters, Grade grade) {
    const double stability = std::max(W(parameters, static_cast<int>(grade) - 1), 0.1);
    return {stability, std::clamp(InitialDifficulty(parameters, Number(grade)), 1.0, 10.0)};
}

Memory NextMemory(const Parameters& parameters, Memory memory, int elapsed_days, Grade grade) {
    const double recall = Recall(parameters, memory.stability, elapsed_days);
    double stability = 0;
    if (elapsed_days == 0)
        stability = StabilityShortTerm(parameters, memory.stability, grade);
    else if (grade == Grade::Again)
        stability = StabilityAfterLapse(parameters, memory, recall);
    else
        stability = StabilityAfterRecall(parameters, memory, recall, grade);
    return {stability, NextDifficulty(parameters, memory.difficulty, grade)};
}

int IntervalDays(const Parameters& parameters, double stability) {
    const double days = stability / Factor(parameters) *
                        (std::pow(parameters.desired_retention, -1.0 / W(parameters, 20)) - 1.0);
    return static_cast<int>(std::clamp(std::round(days), 1.0, static_cast<double>(parameters.maximum_interval_days)));
}

}  // namespace practice
