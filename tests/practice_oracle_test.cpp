// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduler against ts-fsrs: one Node process is given the whole table
// of timed grades and answers with its stability, difficulty, recall and
// next interval after each answer; the scheduler must agree to 4
// significant digits (the intervals exactly).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "practice/card.h"

namespace {

using practice::Grade;
using practice::Millis;

constexpr Grade A = Grade::Again;
constexpr Grade H = Grade::Hard;
constexpr Grade G = Grade::Good;

// Counts from midnight of day 0, so At(25, 9, 10) is 25 days plus 550 minutes of 60,000 ms, or
// 33,000,000 ms into day 25. Without an hour the answer falls at 9:00, which leaves equal clock
// times on different days a whole number of days apart.
Millis At(int day, int hour = 9, int minute = 0) {
    return day * practice::kDayMillis + (hour * 60 + minute) * Millis{60'000};
}

struct Timed {
    Millis at;
    Grade grade;
};

// The name is the key under which the oracle's lines are filed, so it must be unique: two
// sequences sharing one would pool their lines and fail the size check. It must also hold no
// space, since the reply is split into words, and no quote or backslash, since TableJson writes it
// unescaped.
struct Sequence {
    std::string name;
    std::vector<Timed> answers;
    Millis now;
};

// Built on the first call and shared afterwards, so the questions sent to Node and the cards
// replayed in the test come from the same rows in the same order.
const std::vector<Sequence>& Table() {
    static const std::vector<Sequence> table = {
        {"first_again", {{At(0), A}}, At(1)},
        {"first_hard", {{At(0), H}}, At(3)},
        {"first_good", {{At(0), G}}, At(2)},
        {"good_with_growing_gaps", {{At(0), G}, {At(2), G}, {At(5), G}, {At(11), G}, {At(23), G}}, At(30)},
        {"lapse_then_relearnt",
         {{At(0), G}, {At(3), G}, {At(10), G}, {At(25), A}, {At(25, 9, 10), G}, {At(26), G}, {At(29), G}},
         At(40)},
        {"same_day_repeats",
         {{At(0, 9, 0), A}, {At(0, 9, 2), A}, {At(0, 9, 4), H}, {At(0, 9, 6), G}, {At(0, 9, 8), G}, {At(1), G}},
         At(1, 9, 30)},
        {"across_midnight", {{At(0, 23, 50), G}, {At(1, 0, 10), G}, {At(1, 23, 59), G}, {At(2, 0, 1), G}}, At(3)},
        {"long_gaps", {{At(0), G}, {At(3), G}, {At(300), G}, {At(301), H}, {At(1000), A}}, At(1100)},
        {"thirty_day_cap",
         {{At(0), G}, {At(4), G}, {At(15), G}, {At(45), G}, {At(75), G}, {At(105), G}, {At(135), G}, {At(165), G}},
         At(200)},
        {"hard_only", {{At(0), H}, {At(1), H}, {At(3), H}, {At(6), H}, {At(10), H}}, At(20)},
        {"again_every_day", {{At(0), A}, {At(1), A}, {At(2), A}, {At(3), A}, {At(4), G}}, At(5)},
        {"same_day_on_a_stable_card",
         {{At(0), G}, {At(5), G}, {At(20), G}, {At(20, 10, 0), G}, {At(20, 10, 5), H}, {At(20, 10, 10), A}, {At(21), G}},
         At(21, 12, 0)},
    };
    return table;
}

// Writes an object per sequence, each answer as a pair of time and grade, such as [32400000, g]
// for day 0 at 9:00, where g is the enum's integer. The oracle script therefore depends on the
// numbering of Grade. Separators go before each element but the first, so the lists have no
// trailing comma.
std::string TableJson() {
    std::ostringstream json;
    json << "{\"sequences\": [";
    for (std::size_t s = 0; s < Table().size(); ++s) {
        const Sequence& sequence = Table()[s];
        json << (s ? ", " : "") << "{\"name\": \"" << sequence.name << "\", \"now\": " << sequence.now << ", \"answers\": [";
        for (std::size_t a = 0; a < sequence.answers.size(); ++a)
            json << (a ? ", " : "") << '[' << sequence.answers[a].at << ", " << static_cast<int>(sequence.answers[a].grade)
                 << ']';
        json << "]}";
    }
    json << "]}\n";
    return json.str();
}

// ts-fsrs's answer: for each sequence, a line per answer and the recall at
// `now` last.
struct Expected {
    std::string version;
    std::map<std::string, std::vector<std::string>> lines;
};

// Returns what the command printed, or an empty string if no pipe could be opened. A non-zero
// exit, which includes `timeout` ending the process, puts "failed: " in front; the first line then
// no longer starts with a word AskTsFsrs knows, and its text survives for the failure message.
std::string Run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    // The count from fread bounds each append, as the buffer is not null-terminated; a count of 0
    // ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    return status == 0 ? output : "failed: " + output;
}

Expected AskTsFsrs() {
    // The process id keeps test processes running side by side from overwriting each other's
    // table.
    const std::filesystem::path input = std::filesystem::temp_directory_path() /
                                        ("practice-oracle-" + std::to_string(getpid()) + ".json");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Node opens it.
    std::ofstream(input) << TableJson();
    // A stuck Node is ended well within the test's bound.
    const std::string output = Run("timeout 60 node '" SCHOOL_QUIZ_ORACLE_DIR "/oracle.js' '" + input.string() + "' 2>&1");
    // Run returns after pclose has waited for the command, so nothing reads the file any more.
    std::filesystem::remove(input);
    Expected expected;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind == "version") expected.version = line;
        // Lines are kept whole and in the order printed: the steps of a sequence by answer index,
        // then its `now` line. The test picks the columns apart.
        if (kind == "step" || kind == "now") expected.lines[name].push_back(line);
    }
    // Records the failure with all that Node printed, its error stream included, and still
    // returns; the test then stops at the first sequence it cannot find.
    if (expected.lines.empty()) ADD_FAILURE() << "ts-fsrs gave no answer:\n" << output;
    return expected;
}

// Agreement to 4 significant digits, with half a unit of the fifth to spare.
void ExpectClose(double actual, double expected, const std::string& what) {
    // The bound scales with the expected figure: about 0.000115 for 2.3065 and 0.0015 for 30. The
    // small constant leaves room for rounding when the expected value is 0.
    EXPECT_LE(std::abs(actual - expected), 5e-5 * std::abs(expected) + 1e-12)
        << what << ": the scheduler has " << actual << ", ts-fsrs " << expected;
}

class PracticeOracle : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a missing tool is reported by its
    // own message and not as a disagreement of figures.
    void SetUp() override {
        ASSERT_EQ(std::system("node --version >/dev/null 2>&1"), 0)
            << "Node.js is missing: this test runs ts-fsrs with `node`; scripts/setup-debian.sh installs it";
        ASSERT_TRUE(std::filesystem::exists(SCHOOL_QUIZ_ORACLE_DIR "/node_modules/ts-fsrs/package.json"))
            << "ts-fsrs is missing: run `npm ci` in " SCHOOL_QUIZ_ORACLE_DIR " (scripts/setup-debian.sh does)";
    }
};

TEST_F(PracticeOracle, TheSchedulerAgreesWithTsFsrsOnEveryAnswerOfTheTable) {
    const Expected expected = AskTsFsrs();
    EXPECT_NE(expected.version.find("FSRS-6"), std::string::npos) << "ts-fsrs reports " << expected.version;
    int capped = 0, same_day = 0, lapses = 0;
    for (const Sequence& sequence : Table()) {
        SCOPED_TRACE(sequence.name);
        const auto found = expected.lines.find(sequence.name);
        ASSERT_NE(found, expected.lines.end());
        // One line per answer plus the `now` line. Being fatal, this check is what makes the index
        // [i] and back() below valid.
        ASSERT_EQ(found->second.size(), sequence.answers.size() + 1);
        practice::Card card;
        for (std::size_t i = 0; i < sequence.answers.size(); ++i) {
            const Timed answer = sequence.answers[i];
            // Must be taken before Reviewed replaces last_review. A card without reviews has no
            // earlier day to count from, so its first answer has 0 days, as in the oracle's line.
            const int elapsed = card.reviews ? practice::DaysBetween(card.last_review, answer.at) : 0;
            card = practice::Reviewed(card, answer.at, answer.grade);
            std::istringstream line(found->second[i]);
            std::string kind, name;
            std::size_t index = 0;
            int days = 0, interval = 0;
            double recall = 0, stability = 0, difficulty = 0;
            line >> kind >> name >> index >> days >> recall >> stability >> difficulty >> interval;
            const std::string step = "answer " + std::to_string(i);
            // Fatal, because a line out of step would make all the comparisons after it
            // meaningless.
            ASSERT_EQ(index, i) << found->second[i];
            EXPECT_EQ(elapsed, days) << step;
            ExpectClose(card.recall_at_review, recall, step + " recall");
            ExpectClose(card.memory.stability, stability, step + " stability");
            ExpectClose(card.memory.difficulty, difficulty, step + " difficulty");
            EXPECT_EQ(card.interval_days, interval) << step << " interval";
            // Counted from the oracle's own figures: a stability above 30 days with an interval of
            // exactly 30 means the cap cut the interval short.
            capped += stability > 30 && interval == 30;
            // The first answer also reports 0 days but repeats nothing, hence i > 0.
            same_day += i > 0 && days == 0;
            lapses += i > 0 && days > 0 && answer.grade == Grade::Again;
        }
        std::istringstream now(found->second.back());
        std::string kind, name;
        int days = 0;
        double recall = 0;
        now >> kind >> name >> days >> recall;
        EXPECT_EQ(practice::DaysBetween(card.last_review, sequence.now), days);
        ExpectClose(card.RecallAt({}, sequence.now), recall, "recall now");
    }
    // The table reaches what it is there for.
    EXPECT_GE(capped, 3);
    // By calendar day the table holds nine: one in lapse_then_relearnt, four in same_day_repeats,
    // one in across_midnight and three in same_day_on_a_stable_card.
    EXPECT_GE(same_day, 8);
    // Five in the table: day 25 of lapse_then_relearnt, day 1000 of long_gaps and three in
    // again_every_day. An Again on the same day as the answer before is not among them.
    EXPECT_GE(lapses, 4);
}

}  // namespace
