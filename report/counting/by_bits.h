// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The counting by bits: each run's pairs asked and got wrong packed into a
// few numbers by the journal, added up here in one pass over the runs.

#include "report/counting/summary.h"

#include <QString>
#include <QStringView>

#include <bit>
#include <cstdint>
#include <vector>

namespace report {

// The last `count` numbers of a text "... n n n", separated by single
// blanks, into `numbers`: where the text before them ends, or -1.
qsizetype SplitNumbers(QStringView text, std::int64_t* numbers, int count);

// The pairs of each spelling's runs, added up from their bits
// (ServerRunPairs() and SqliteRunPairs() in engines/), counted once every run has shown
// that its bits say all of its answers; else the counting by pairs
// (by_pairs.h) counts them.
class RunPairs {
public:
    // A run's pairs as a number for each third of the table's rows
    // (kRowsPerNumber rows): a bit for each of its pairs answered right,
    // and kNumberPairs bits higher for one got wrong, all below the sign
    // bit of a 64-bit number.  The engines' statements are built from these.
    static constexpr int kRowsPerNumber = 3;
    static constexpr int kNumbers = kTableSize / kRowsPerNumber;
    static constexpr int kNumberPairs = kRowsPerNumber * kTableSize;
    static_assert(kTableSize % kRowsPerNumber == 0 && 2 * kNumberPairs < 64);
    static constexpr int kFields = 1 + kNumbers;            // as a server packs them
    static constexpr int kSqliteFields = 2 + 2 * kNumbers;  // as SQLite sums them
    // "answers first middle last" of one run of the spelling.
    void Add(int spelling, const std::int64_t* n) {
        PairCount* counts = Of(spelling);
        std::int64_t bits = 0;
        for (int third = 0; third < kNumbers; ++third) {
            const std::uint64_t all = std::uint64_t(n[1 + third]);
            bits += std::popcount(all);
            for (std::uint64_t each = all; each; each &= each - 1) {
                const int bit = std::countr_zero(each);
                PairCount& count = counts[third * kNumberPairs + bit % kNumberPairs];
                ++count.asked;
                count.wrong += bit / kNumberPairs;
            }
        }
        regular_ = regular_ && bits == n[0];
    }
    // "answers asked1 wrong1 asked2 wrong2 asked3 wrong3 whole" of one run.
    void AddSums(int spelling, const std::int64_t* n) {
        if (n[kSqliteFields - 1] != n[0]) regular_ = false;
        std::int64_t packed[kFields] = {n[0]};
        for (int third = 0; third < kNumbers; ++third) {
            const std::uint64_t asked = std::uint64_t(n[1 + 2 * third]), wrong = std::uint64_t(n[2 + 2 * third]);
            // A wrong pair not among those asked, or a bit past the third's: no run the program writes.
            if ((wrong & ~asked) != 0 || asked >> kNumberPairs != 0) regular_ = false;
            packed[1 + third] = std::int64_t((asked & ~wrong) | wrong << kNumberPairs);
        }
        Add(spelling, packed);
    }
    bool Regular() const { return regular_; }
    void CountInto(Counter& counter) const {
        for (std::size_t row = 0; row < spellings_.size(); ++row)
            for (int pair = 0; pair < kPairs; ++pair) {
                const PairCount& count = counts_[row * kPairs + std::size_t(pair)];
                if (count.asked == 0) continue;
                const int f1 = pair / kTableSize + 1, f2 = pair % kTableSize + 1;
                counter.AddAnswers(spellings_[row], f1, f2, f1 * f2, count.asked, count.wrong);
            }
    }

private:
    static constexpr int kPairs = kTableSize * kTableSize;
    PairCount* Of(int spelling) {
        if (std::size_t(spelling) >= rowOf_.size()) rowOf_.resize(std::size_t(spelling) + 1, -1);
        int& row = rowOf_[std::size_t(spelling)];
        if (row < 0) {
            row = int(spellings_.size());
            spellings_.push_back(spelling);
            counts_.resize(counts_.size() + kPairs);
        }
        return counts_.data() + std::size_t(row) * kPairs;
    }
    std::vector<int> rowOf_;         // per spelling: its row, or -1
    std::vector<int> spellings_;     // per row
    std::vector<PairCount> counts_;  // kPairs per row
    bool regular_ = true;
};

}  // namespace report
