// SPDX-License-Identifier: GPL-3.0-or-later
// Every window fits the screen: run by CTest on screens of the sizes and
// scalings that school computers have (the offscreen screen is given with
// -platform).  Each window that a run shows lies within the screen's
// available area, with every control inside it and every text whole.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "tests/support/quiz_test.h"
#include "platform/screen.h"

using namespace platform;
using namespace quiztest;

namespace {

class ScreenTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
    }
    static void ExpectOnScreen(TForm* form) {
        QWidget* window = form->Window();
        // Device pixels become logical ones with rounding: a pixel either way.
        const QRect available = window->screen()->availableGeometry().adjusted(-1, -1, 1, 1);
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << form->ClassName() << " " << Text(window->frameGeometry()) << " on " << Text(available);
        for (QWidget* control : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (control->isHidden() || control->isWindow()) continue;
            EXPECT_TRUE(window->rect().contains(control->geometry()))
                << form->ClassName() << "." << control->objectName().toStdString() << " " << Text(control->geometry())
                << " in " << Text(window->rect());
            if (auto* label = qobject_cast<QLabel*>(control); label && !label->property("picture").isValid()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
            }
        }
    }
    static std::string Text(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
    Script script;
};

}  // namespace

TEST_F(ScreenTest, EveryWindowOfARunFitsTheScreen) {
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [] {
        ExpectOnScreen(Form1);
        ExpectOnScreen(Form2);
        });
    Register(script, QStringLiteral(u"Анастасия"), QStringLiteral(u"Соловьёва"), QStringLiteral(u"11Б"));
    AnswerRun(script, {RightAnswer});
    script.When(
        "results", [] { return Waiting(Form4); },
        [] {
        Form4->Label4->Widget()->adjustSize();
        ExpectOnScreen(Form4);
        ExpectOnScreen(Form2);
        Click(Form4->BitBtn2);  // reachable: the program ends
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());

    // Scaled down only where the system's scaling does not fit.
    const double system = std::atof(std::getenv("SCHOOL_QUIZ_SYSTEM_SCALE") ? std::getenv("SCHOOL_QUIZ_SYSTEM_SCALE") : "1");
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    RecordProperty("devicePixelRatio", std::to_string(scale));
    EXPECT_LE(scale, system + 1e-9);
    if (std::getenv("SCHOOL_QUIZ_SCALE_KEPT")) {
        EXPECT_DOUBLE_EQ(scale, system);
    }
}

// A QT_SCALE_FACTOR that no screen can use is dropped before the toolkit
// starts, with one line on the standard error stream; any other is kept.
struct ScaleSetting {
    const char* name;
    const char* value;
    bool kept;
};

class ScaleFactorSettingTest : public ::testing::TestWithParam<ScaleSetting> {};

TEST_P(ScaleFactorSettingTest, IsKeptOnlyWhereAScreenCanUseIt) {
    const ScaleSetting& setting = GetParam();
    const QByteArray previous = qgetenv("QT_SCALE_FACTOR");
    const bool wasSet = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
    qputenv("QT_SCALE_FACTOR", setting.value);
    std::fflush(stderr);
    FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    const int savedError = ::dup(2);
    ::dup2(::fileno(captured), 2);
    platform::detail::IgnoreUnusableScaleFactor();
    std::fflush(stderr);
    ::dup2(savedError, 2);
    ::close(savedError);
    std::string said;
    std::rewind(captured);
    for (int c; (c = std::fgetc(captured)) != EOF;) said.push_back(static_cast<char>(c));
    std::fclose(captured);
    if (wasSet)
        qputenv("QT_SCALE_FACTOR", previous);
    else
        qunsetenv("QT_SCALE_FACTOR");

    if (setting.kept) {
        EXPECT_EQ(said, "");
    } else {
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(std::string("QT_SCALE_FACTOR=") + setting.value + " не применён"), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ScaleFactorSettingTest,
                         ::testing::Values(ScaleSetting{"Zero", "0", false}, ScaleSetting{"Negative", "-1", false},
                                           ScaleSetting{"Hundred", "100", false}, ScaleSetting{"JustAboveFour", "4.01", false},
                                           ScaleSetting{"NotANumber", "abc", false}, ScaleSetting{"Infinite", "inf", false},
                                           ScaleSetting{"Half", "0.5", true}, ScaleSetting{"OneAndAHalf", "1.5", true},
                                           ScaleSetting{"Four", "4", true}),
                         [](const auto& test) { return std::string(test.param.name); });
