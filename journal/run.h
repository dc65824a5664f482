// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A finished run as the journal keeps it: what the windows hand over and
// what the journal adds.  The types every room of the journal shares;
// plain C++, the texts UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace journal {

// One question of a finished run.
struct Answer {
    int number = 0;  // 1 to 20, in the order asked
    int factor1 = 0;
    int factor2 = 0;
    int product = 0;              // the right product
    std::string typedText;        // what the pupil typed, UTF-8
    std::int64_t typedValue = 0;  // the number it was read as
    // How long the question waited for this answer, from its showing to the
    // press; none in runs kept before the journal kept it.
    std::optional<std::int64_t> milliseconds;
};

// A finished run as the program knows it when its results are listed.
struct Run {
    std::string firstName;  // UTF-8, exactly as typed
    std::string surname;
    std::string className;
    int rightCount = 0;
    int grade = 0;
    std::vector<Answer> answers;
};

// What the journal adds when it keeps a run.
struct Stamp {
    std::string runId;        // random UUID, lower case, no braces
    std::string finishedUtc;  // YYYY-MM-DDTHH:MM:SS.zzzZ
    int utcOffsetMinutes = 0;
    std::string programVersion;
    std::string hostName;
};

}  // namespace journal
