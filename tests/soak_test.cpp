// SPDX-License-Identifier: GPL-3.0-or-later
// A school day in one process: one registration, then a thousand runs of the
// multiplication test with retakes and mixed answers, each graded and marked
// as its answers say, and one life of the quadratic test; memory stays flat.

#include <gtest/gtest.h>

#include <QPushButton>

#include <fstream>
#include <set>
#include <string>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "tests/support/quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// True under AddressSanitizer, whose own bookkeeping and delayed freeing swell resident memory, so
// the growth limit is not applied then. One compiler family defines the macro, the other answers
// __has_feature, which is tested in an inner #if because a preprocessor without it could not parse
// the call.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Walks the status file word by word until "VmRSS:" and returns the number after it, which the
// kernel gives in kB. Returns -1 when there is no such entry.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value) return value;
    }
    return -1;
}

// Run r answers r % 5 questions wrong, in turns off by one, empty, a word
// and a negative number; some right answers carry letters after the digits.
bool Right(int r, int k) { return (k + r) % 20 >= r % 5; }
// For run 3 the questions 17, 18 and 19 are wrong: the sums with r are 20, 21 and 22, so they get
// the product plus one, nothing, and a word. Question 4 of that run is right and typed with "abc"
// behind the digits, since 3 + 4 divides by 7.
QString SoakAnswer(int r, int k, int a, int b) {
    if (Right(r, k)) return (r + k) % 7 == 0 ? QStringLiteral("%1abc").arg(a * b) : QString::number(a * b);
    switch ((r + k) % 4) {
    case 0: return QString::number(a * b + 1);
    case 1: return QString();
    case 2: return QStringLiteral(u"девять");
    default: return QStringLiteral(" -%1").arg(a * b);
    }
}
// Runs have 16 to 20 right answers, so 16 and 17 share the lowest grade and all four grades occur.
const char* Grade(int right) {
    return right == 20 ? "Оценка: 5" : right == 19 ? "Оценка: 4" : right == 18 ? "Оценка: 3" : "Оценка: 2";
}

class SoakTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
    }
    // Queues the answers of run r and a step for its results window. That step checks the run and
    // queues the next one, so the script grows a run at a time.
    void AddRun(int r) {
        AnswerRun(script, {.answer = [r](int k, int a, int b) { return SoakAnswer(r, k, a, b); }});
        script.When(
            "results of run " + std::to_string(r), [] { return Waiting(Form4); },
            [this, r] {
            int right = 0;
            for (int k = 1; k <= 20; ++k) {
                right += Right(r, k);
                const bool marked = ToUtf8(Form4->Memo2->Line(k + 1)).find("Ошибка!") != std::string::npos;
                // A line must be marked as an error exactly when its answer was wrong, so the two
                // being equal is the failure.
                if (marked == Right(r, k)) {
                    ADD_FAILURE() << "run " << r << " line " << k + 1 << ": " << ToUtf8(Form4->Memo2->Line(k + 1));
                    failures++;
                }
            }
            if (ToUtf8(Form4->Label1->Caption()) != Grade(right)) {
                ADD_FAILURE() << "run " << r << ": " << ToUtf8(Form4->Label1->Caption()) << " for " << right << " right";
                failures++;
            }
            grades.insert(ToUtf8(Form4->Label1->Caption()));
            if (ToUtf8(Form4->Label2->Caption()) != "Вера Смирнова") failures++;
            // The baseline is taken at run 50 and not at run 1, so that caches filled in the first
            // runs do not count as growth.
            if (r == 50) residentAt50 = ResidentKiB();
            if (r == kRuns) residentAtEnd = ResidentKiB();
            // Gives up after more than 20 failures: no further run is queued and the program is
            // left, which keeps a broken build from filling the log.
            if (failures > 20) {
                Click(Form4->BitBtn2);
                return;
            }
            if (r < kRuns) {
                // Queued before the window is left, so the steps are there when the next run asks
                // its first question.
                AddRun(r + 1);
                // Every other retake through the title bar's close box.
                r % 2 ? Click(Form4->BitBtn1) : CloseBox(Form4);
            } else {
                Click(Form4->BitBtn2);
            }
            });
    }
    static constexpr int kRuns = 1000;
    Script script;
    int failures = 0;
    long residentAt50 = 0;
    long residentAtEnd = 0;
    std::set<std::string> grades;
};

}  // namespace

TEST_F(SoakTest, AThousandRunsWithRetakes) {
    CountRegistrations();
    Register(script, QStringLiteral(u"Вера"), QStringLiteral(u"Смирнова"), QStringLiteral("4"));
    AddRun(1);
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(grades.size(), 4u) << "the answers should reach every grade";
    EXPECT_TRUE(errors.empty());
    RecordProperty("ResidentKiBAtRun50", std::to_string(residentAt50));
    RecordProperty("ResidentKiBAtRun1000", std::to_string(residentAtEnd));
    std::printf("resident memory: run 50 %ld KiB, run 1000 %ld KiB\n", residentAt50, residentAtEnd);
    if (!kSanitized) {
        // 2048 KiB over 950 runs allows about 2 KiB a run; a steady leak above that fails.
        EXPECT_LE(residentAtEnd - residentAt50, 2048) << "KiB grown between run 50 and run 1000";
    }
}

TEST_F(SoakTest, OneLifeOfTheQuadraticTest) {
    SetDecimalSeparator(',');
    Script registration;
    // Must be queued before Form3 is shown: the registration window has to be closed by the time
    // Show() returns, as the check after it demands.
    registration.When(
        "the registration window waits", [] { return Waiting(Form1); }, [] { Form1->Close(); });
    registration.Start();
    Form3->Show();
    ASSERT_TRUE(registration.Done());
    int expectedRight = 0;
    // The first press has no answer to give. Of presses 2 to 7, numbers 3 and 6 are wrong, which
    // leaves four right.
    for (int press = 1; press <= 7; ++press) {
        if (press > 1) {
            // The roots in the other order, or a wrong first root.
            const bool right = press % 3 != 0;
            expectedRight += right;
            const Roots& roots = RootsOf(Utf8(Form3->Label3->Caption()));
            Form3->MaskEdit1->SetText(right ? roots.x2 : "0,3");
            Form3->MaskEdit2->SetText(roots.x1);
        }
        clock.second += 5;
        // Without a buffer the stream drops its output and stays in a failed state. The buffer has
        // to be back before clear() can make the stream good again.
        std::streambuf* out = std::cout.rdbuf(nullptr);  // the trace is not needed here
        Press(Form3->BitBtn1);
        std::cout.rdbuf(out);
        std::cout.clear();
    }
    EXPECT_EQ(QuadraticState.RightCount, expectedRight);
    EXPECT_EQ(ToUtf8(Form3->Label4->Caption()), "Оценка: 4");
    Form3->Edit1->SetText(A("мост"));
    Press(Form3->BitBtn3);
    EXPECT_TRUE(Form3->Memo3->Visible());
    EXPECT_TRUE(errors.empty());
}
