// Whatever is typed, pasted or pressed: huge texts, control characters and
// characters the program's code page lacks, rapid presses of every button,
// the close box of every window at every point of a run.  Nothing crashes,
// hangs or changes a grade that the answers do not give.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <iostream>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

const QString kMiB = QString(1024 * 1024, QLatin1Char('7'));

class BadInputTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
    }
    void Paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        PressKey(Qt::Key_V, QString(), Qt::ControlModifier);
    }
    // Answers the questions from `first` on, right unless `wrong` says so.
    void AnswerFrom(int first, std::function<bool(int)> wrong = [](int) { return false; }) {
        AnswerRun(script, {.answer = [wrong](int k, int a, int b) { return QString::number(wrong(k) ? a * b + 1 : a * b); },
                           .first = first});
    }
    void ExpectGradeThenClose(const char* grade) {
        script.When("results", [] { return Waiting(Form4); }, [grade] {
            EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), grade);
            Click(Form4->BitBtn2);
        });
    }
    Script script;
};

}  // namespace

TEST_F(BadInputTest, AMebibytePastedIntoEveryField) {
    script.When("the registration window waits", [] { return Waiting(Form1); }, [this] {
        Paste(kMiB);
        PressKey(Qt::Key_Tab);
        Paste(kMiB);
        PressKey(Qt::Key_Tab);
        Paste(kMiB);
        Click(Form1->BitBtn1);
    });
    script.When("question 1", [] { return Waiting(Form2); }, [this] {
        EXPECT_EQ(PupilRecord.UserName.size(), kMiB.size());
        EXPECT_EQ(PupilRecord.UserClass.size(), kMiB.size());
        Paste(kMiB);  // a number far outside the 32-bit range: wrong
        Click(Form2->BitBtn1);
        EXPECT_EQ(MultiplicationState.User[1], 2147483647);
    });
    AnswerFrom(2);
    script.When("results", [] { return Waiting(Form4); }, [] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 4");
        EXPECT_EQ(Form4->Label2->Caption().size(), 2 * kMiB.size() + 1);
        EXPECT_NE(ToUtf8(Form4->Memo2->Line(2)).find("= 2147483647         Ошибка!"), std::string::npos);
        Click(Form4->BitBtn2);
    });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(errors.empty());
}

TEST_F(BadInputTest, AMebibyteInTheFieldsOfTheQuadraticTest) {
    std::streambuf* out = std::cout.rdbuf(nullptr);
    for (TControl* field : std::initializer_list<TControl*>{Form3->MaskEdit1, Form3->MaskEdit2, Form3->Edit1}) {
        QGuiApplication::clipboard()->setText(kMiB);
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::sendEvent(field->Widget(), &paste);
    }
    EXPECT_EQ(Form3->MaskEdit1->Text().size(), kMiB.size());
    for (int press = 1; press <= 7; ++press) {
        clock.second += 3;
        Press(Form3->BitBtn1);
        if (press == 1) Form3->MaskEdit2->SetText(AnsiString(1024 * 1024, '-'));
    }
    std::cout.rdbuf(out);
    std::cout.clear();
    EXPECT_EQ(QuadraticState.RightCount, 0);
    EXPECT_EQ(ToUtf8(Form3->Label4->Caption()), "Оценка: 2");
    EXPECT_EQ(QuadraticState.TypedX2.size(), 0u);
    Press(Form3->BitBtn3);  // a mebibyte is not the code
    EXPECT_FALSE(Form3->Memo2->Visible());
}

TEST_F(BadInputTest, ControlCharactersAndCharactersTheCodePageLacks) {
    script.When("the registration window waits", [] { return Waiting(Form1); }, [] {
        Type(QStringLiteral(u"Zoë 中文"));
        Type(QString::fromUcs4(U"\U0001F600", 1));
        PressKey(Qt::Key_unknown, QStringLiteral("\x01\x07"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral(u"Łukasz\u00A0№"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral("\t5"));
        Click(Form1->BitBtn1);
    });
    script.When("question 1", [] { return Waiting(Form2); }, [] {
        // The pupil's texts keep every character.
        EXPECT_EQ(ToUtf8(PupilRecord.UserName), "Zoë 中文\U0001F600");
        EXPECT_EQ(PupilRecord.UserSurname, u"Łukasz\u00A0№");
        int a = 0, b = 0;
        ASSERT_TRUE(ReadQuestion(a, b));
        Type(QStringLiteral(u"\u0661\u0662"));  // Arabic-Indic digits are no digits here
        PressKey(Qt::Key_unknown, QStringLiteral("\x1b"));
        Click(Form2->BitBtn1);
        EXPECT_EQ(MultiplicationState.User[1], 0);
    });
    AnswerFrom(2);
    script.When("results", [] { return Waiting(Form4); }, [] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 4");
        EXPECT_EQ(U(Form4->Label2->Caption()), QStringLiteral(u"Zo? ??? ?ukasz\u00A0№"));
        Click(Form4->BitBtn2);
    });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

TEST_F(BadInputTest, RapidPressesOfEveryButton) {
    int draws = 0;
    bool queuedDuringWait = false;
    clock.onPause = [&] {
        if (queuedDuringWait || MultiplicationState.inr != 2) return;
        // Three presses while a draw waits for the clock.
        queuedDuringWait = true;
        for (int i = 0; i < 3; ++i) QueueClick(Form2->BitBtn1);
    };
    auto press = Form2->BitBtn1->OnClick;
    Form2->BitBtn1->OnClick = [&, press] {
        ++draws;
        press();
    };
    script.When("the registration window waits", [] { return Waiting(Form1); }, [] {
        PressKey(Qt::Key_Tab);
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral("3"));
        // A double click on the start button: one start, one question 1.
        QueueClick(Form1->BitBtn1);
        QueueClick(Form1->BitBtn1);
    });
    int firstProduct = 0;
    script.When("question 1", [] { return Waiting(Form2) && MultiplicationState.inr == 1; }, [&] {
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 1"));
        int a = 0, b = 0;
        ASSERT_TRUE(ReadQuestion(a, b));
        firstProduct = a * b;
        Type(QString::number(a * b));
        for (int i = 0; i < 2; ++i) Click(Form2->BitBtn1);  // questions 1 and 2 answered, 2 with nothing
    });
    script.When("the queued presses were handled", [] { return Waiting(Form2) && MultiplicationState.inr == 6; }, [&] {
        EXPECT_TRUE(queuedDuringWait);
        EXPECT_EQ(MultiplicationState.User[1], firstProduct);
        for (int slot = 2; slot <= 5; ++slot) EXPECT_EQ(MultiplicationState.User[slot], 0) << slot;
    });
    AnswerFrom(6);
    script.When("results", [] { return Waiting(Form4); }, [] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 2");  // questions 2 to 5 had no answer
        // A double click on the retake button: one retake.
        QueueClick(Form4->BitBtn1);
        QueueClick(Form4->BitBtn1);
    });
    script.When("question 1 of run 2", [] { return Waiting(Form2); }, [] {
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 1"));
        EXPECT_EQ(MultiplicationState.inr, 1);
    });
    AnswerFrom(1);
    script.When("results of run 2", [] { return Waiting(Form4); }, [] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 5");
        QueueClick(Form4->BitBtn2);
        QueueClick(Form4->BitBtn2);
        QueueClick(Form4->BitBtn1);
    });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    // Run 1: 20 presses (the start draws question 1 itself); run 2: 20.
    EXPECT_EQ(draws, 40);
    EXPECT_TRUE(errors.empty());
}

TEST_F(BadInputTest, TheCloseBoxOfEveryWindowAtEveryStateOfARun) {
    // Registering: the main window takes no close; the registration window's
    // close (what a window manager may still send it) draws no question.
    script.When("registering", [] { return Waiting(Form1); }, [] {
        CloseBox(Form2);
        EXPECT_TRUE(Form1->Visible());
        CloseBox(Form1);
    });
    script.When("back in the main window", [] { return Waiting(Form2); }, [] {
        EXPECT_EQ(Form2->Label1->Caption(), "0 * 0 = ");
        EXPECT_EQ(Form2->MaskEdit1->Text(), "0");
        EXPECT_EQ(PupilRecord.UserName, u"");
        // The next press draws question 1 with the empty record.
        Click(Form2->BitBtn1);
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 1"));
        EXPECT_EQ(MultiplicationState.User[0], 0);
    });
    AnswerFrom(1, [](int k) { return k == 4; });
    script.When("results", [] { return Waiting(Form4); }, [] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 4");
        CloseBox(Form2);  // blocked behind the results
        EXPECT_TRUE(Form4->Visible());
        CloseBox(Form4);  // a retake
    });
    script.When("question 1 of run 2", [] { return Waiting(Form2); }, [] { CloseBox(Form2); });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(errors.empty());
}
