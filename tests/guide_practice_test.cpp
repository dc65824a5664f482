// SPDX-License-Identifier: GPL-3.0-or-later
// The guides and the report's manual page tell the practice's words and
// bounds as the practice has them: a word renamed or a bound moved in the
// code and not in the guides fails here.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "practice/fsrs.h"
#include "practice/grading.h"
#include "practice/selection.h"
#include "practice/session.h"
#include "practice/standing.h"

namespace {

// Builds phrases from the practice's own constants and standing names, then looks each one up in
// the guide or manual page that must hold it. The numbers are never written out here, so a changed
// constant changes the phrase sought. Matching is by exact bytes, so the wording, dashes and bold
// marks around a number count too. A file that cannot be opened fails the check in Read and gives
// an empty text.
std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Whole seconds by integer division: 2500 would be sought as "2".
std::string Seconds(practice::Millis millis) { return std::to_string(millis / 1000); }

// The path is borrowed, so the string it points into must outlive the entry.
struct Said {
    const char* where;  // a file under the source's root
    std::string text;
};

TEST(PracticeInTheGuides, TheWordsAndBoundsAreThePractices) {
    const std::string teachers = "docs/teachers.md", administrators = "docs/administrators.md",
                      manual = "man/ru/school-quiz-report.1";
    const std::string bounds = "от " + Seconds(practice::kLeastTeacherThreshold) + " до " +
                               Seconds(practice::kGreatestTeacherThreshold);
    // The recall bound is rounded to one decimal and follows "0,": 0.84 would give int(8.9),
    // sought as "0,8".
    std::vector<Said> said = {
        {teachers.c_str(), "Порог беглости** — " + Seconds(practice::kDefaultThreshold) + " секунд"},
        {administrators.c_str(), "порог — " + Seconds(practice::kDefaultThreshold) + " секунд"},
        {teachers.c_str(), bounds},
        {administrators.c_str(), bounds},
        {manual.c_str(), bounds},
        {teachers.c_str(), "ещё " + Seconds(practice::kThinkingAllowance) + " секунд"},
        {teachers.c_str(), Seconds(practice::kAnswerTimeLimit) + " секунд без ответа"},
        {teachers.c_str(), "не меньше чем через " + std::to_string(practice::kRetainedAfterDays) + " дней"},
        {teachers.c_str(), "не больше " + std::to_string(practice::Parameters{}.maximum_interval_days) + " дней"},
        {teachers.c_str(), "ниже 0," + std::to_string(int(practice::kSlippingRecall * 10 + 0.5))},
        {teachers.c_str(),
         std::to_string(practice::kFewestNewFacts) + "–" + std::to_string(practice::kMostNewFacts) + " за тренировку"},
        {teachers.c_str(), "[practice]\nthreshold="},
        {administrators.c_str(), "[practice]\nthreshold="},
    };
    // Listed by hand, so a new standing is checked only once it is added here.
    for (const practice::Standing standing :
         {practice::Standing::NotStudied, practice::Standing::Learning, practice::Standing::Fluent,
          practice::Standing::Retained, practice::Standing::Slipping}) {
        said.push_back({teachers.c_str(), std::string("| ") + practice::Text(standing) + " |"});
        said.push_back({manual.c_str(), std::string("«") + practice::Text(standing) + "»"});
    }
    // A missing phrase does not stop the loop, so one run reports them all.
    for (const Said& line : said) {
        const std::string text = Read(std::string(SCHOOL_QUIZ_SOURCE) + "/" + line.where);
        EXPECT_NE(text.find(line.text), std::string::npos) << line.where << " does not say: " << line.text;
    }
}

}  // namespace
