// SPDX-License-Identifier: GPL-3.0-or-later
// The memory model of one fact: FSRS-6 of the open-spaced-repetition
// project.  A card's memory is its stability (the days after which the
// pupil still recalls it with probability 0.9) and its difficulty (1..10);
// recall falls with the days since the latest answer along a power curve
// whose decay is the trainable weight w20.

#pragma once

#include <array>

namespace practice {

// The grades an answer earns, in FSRS's numbering.  FSRS's fourth grade,
// Easy, is never given: the answer grades itself, never the pupil.
enum class Grade { Again = 1, Hard = 2, Good = 3 };

struct Parameters {
    // FSRS-6's 21 published default weights.
    std::array<double, 21> w = {0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001,  1.8722, 0.1666, 0.796,
                                1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
    double desired_retention = 0.9;
    // Ten minutes a day on 81 facts: a fact is seen again within a month
    // however well it is known.
    int maximum_interval_days = 30;
};

struct Memory {
    double stability = 0;
    double difficulty = 0;
};

// The probability of recall after whole days since the latest answer.
double Recall(const Parameters& parameters, double stability, int elapsed_days);
// The memory after a card's first answer.
Memory FirstMemory(const Parameters& parameters, Grade grade);
// The memory after a later answer, elapsed_days after the one before; an
// answer on the same day (0) moves stability by the short-term formula.
Memory NextMemory(const Parameters& parameters, Memory memory, int elapsed_days, Grade grade);
// The whole days until recall falls to the desired retention, 1 to the
// maximum interval.
int IntervalDays(const Parameters& parameters, double stability);

}  // namespace practice
