// SPDX-License-Identifier: GPL-3.0-or-later
// Faults that a pupil's hand and a teacher's files bring out: a bouncing
// mouse button on the start button, comment files that cannot be read or
// are huge, comment files saved in UTF-8, and names in letters that
// Windows-1251 lacks.  And whatever else is typed, pasted or pressed: huge
// texts, control characters and characters the program's code page lacks,
// rapid presses of every button, the close box of every window at every
// point of a run.  Nothing crashes, hangs or changes a grade that the
// answers do not give.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <qpa/qwindowsysteminterface.h>

#include <iostream>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "tests/support/quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

class FaultsTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
    }
    // Answers questions `first` to `last`: right unless `wrong` says so.
    void AnswerFrom(
        int first, int last = 20, std::function<bool(int)> wrong = [](int) { return false; }) {
        for (int k = first; k <= last; ++k) {
            const QString number = QStringLiteral(u"Вопрос № %1").arg(k);
            script.When(
                "question " + std::to_string(k), [number] { return Waiting(Form2) && U(Form2->Label2->Caption()) == number; },
                [k, wrong] {
                int a = 0, b = 0;
                ASSERT_TRUE(ReadQuestion(a, b));
                Type(QString::number(wrong(k) ? a * b + 1 : a * b));
                Click(Form2->BitBtn1);
                });
        }
    }
    Script script;
};

}  // namespace

// The clicks of a bouncing button that the window system hands over only
// after the registration window has gone: they reach the hidden window and
// must not start the test again.
TEST_F(FaultsTest, ClicksArrivingAfterTheRegistrationWindowHasGoneStartNothing) {
    Register(script, QStringLiteral("Ivan"), QStringLiteral("Petrov"), QStringLiteral("3"));
    script.When(
        "question 1 waits", [] { return Waiting(Form2) && !Form1->Visible(); },
        [] {
        EXPECT_EQ(ToUtf8(Form2->Label2->Caption()), "Вопрос № 1");
        QueueClick(Form1->BitBtn1);
        QueueClick(Form1->BitBtn1);
        QWindowSystemInterface::flushWindowSystemEvents();
        });
    script.Do("the late clicks were delivered", [] {
        EXPECT_EQ(ToUtf8(Form2->Label2->Caption()), "Вопрос № 1");
        EXPECT_EQ(MultiplicationState.inr, 1);
    });
    AnswerFrom(1);
    script.When(
        "results", [] { return Waiting(Form4); },
        [] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 5");
        for (int line = 2; line <= 21; ++line)
            EXPECT_EQ(Form4->Memo2->Line(line).find(A("Ошибка!")), std::string::npos) << line;
        Click(Form4->BitBtn2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

// The same for the retake and close buttons of the results window.
TEST_F(FaultsTest, ClicksArrivingAfterTheResultsWindowHasGoneDoNothing) {
    Register(script, QStringLiteral("Ivan"), QStringLiteral("Petrov"), QStringLiteral("3"));
    AnswerFrom(1);
    script.When(
        "results", [] { return Waiting(Form4); }, [] { Click(Form4->BitBtn1); });
    script.When(
        "question 1 of run 2 waits", [] { return Waiting(Form2) && !Form4->Visible(); },
        [] {
        QueueClick(Form4->BitBtn2);
        QueueClick(Form4->BitBtn1);
        QWindowSystemInterface::flushWindowSystemEvents();
        });
    script.Do("the late clicks were delivered", [] {
        EXPECT_FALSE(Form4->Visible());
        EXPECT_EQ(ToUtf8(Form2->Label2->Caption()), "Вопрос № 1");
    });
    AnswerFrom(1);
    script.When(
        "results of run 2", [] { return Waiting(Form4); }, [] { Click(Form4->BitBtn2); });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

// A comment file that cannot be read leaves the notice line alone in the
// comment field, not the comment of an earlier grade below it.
TEST_F(FaultsTest, AnUnreadableCommentShowsTheNoticeAlone) {
    RemoveFile("a2.txn");
    Register(script, QStringLiteral("Ivan"), QStringLiteral("Petrov"), QStringLiteral("3"));
    AnswerFrom(1);
    script.When(
        "results of run 1", [] { return Waiting(Form4); },
        [] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 5");
        EXPECT_GT(Form4->Memo3->LineCount(), 1);
        Click(Form4->BitBtn1);
        });
    AnswerFrom(1, 20, [](int k) { return k <= 10; });
    script.When(
        "results of run 2", [] { return Waiting(Form4); },
        [this] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 2");
        EXPECT_EQ(errors.size(), 1u);
        const std::vector<AnsiString> expected = {
            A(" Если вы видите это сообщение, то значит, в работе теста произошла ошибка   10   ")};
        EXPECT_EQ(Form4->Memo3->Lines(), expected);
        EXPECT_EQ(static_cast<QPlainTextEdit*>(Form4->Memo3->Widget())->toPlainText(), U(expected[0]));
        Click(Form4->BitBtn2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

// A comment file of one long line, as a damaged file is: the results are up
// at once, with the whole text in the comment field.
struct HugeComment {
    const char* name;
    std::string bytes;
    QString firstCharacter;
};

class HugeCommentTest : public FaultsTest, public ::testing::WithParamInterface<HugeComment> {};

TEST_P(HugeCommentTest, IsShownAtOnce) {
    const HugeComment& comment = GetParam();
    WriteFile("a5.txn", comment.bytes);
    Register(script, QStringLiteral("Ivan"), QStringLiteral("Petrov"), QStringLiteral("3"));
    AnswerFrom(1, 19);
    // The last: the press that answers question 20 is timed
    // until the results wait for the pupil.
    QElapsedTimer timer;
    script.When(
        "question 20 waits", [] { return Waiting(Form2) && ToUtf8(Form2->Label2->Caption()) == "Вопрос № 20"; },
        [&timer] {
        int a = 0, b = 0;
        ASSERT_TRUE(ReadQuestion(a, b));
        Type(QString::number(a * b));
        timer.start();
        Click(Form2->BitBtn1);
        });
    qint64 elapsed = -1;
    script.When(
        "results", [] { return Waiting(Form4); },
        [&] {
        elapsed = timer.elapsed();
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 5");
        ASSERT_EQ(Form4->Memo3->LineCount(), 1);
        const AnsiString line = Form4->Memo3->Line(0);
        EXPECT_EQ(line.size(), comment.bytes.size());
        EXPECT_EQ(U(line.substr(0, 1)), comment.firstCharacter);
        (void)Form4->Window()->grab();  // drawn as the pupil sees it
        Click(Form4->BitBtn2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    // A short comment takes a few milliseconds here; a mebibyte without a
    // blank took two minutes.
    EXPECT_LT(elapsed, 2000) << "milliseconds";
}

INSTANTIATE_TEST_SUITE_P(OneMebibyteLine, HugeCommentTest,
                         ::testing::Values(HugeComment{"ZeroBytes", std::string(1024 * 1024, '\0'), QString(QChar(0))},
                                           HugeComment{"CyrillicA", std::string(1024 * 1024, '\xC0'), QStringLiteral(u"А")},
                                           HugeComment{"WordsOfTenLetters",
                                                       [] {
    std::string words;
    while (words.size() < 1024 * 1024 - 11) words += "abcdefghij ";
    return words;
                                                       }(),
                                                       QStringLiteral("a")}),
                         [](const auto& test) { return std::string(test.param.name); });

// Names pasted with line breaks, or far too long: the fields hold one line,
// and the results' labels stay within their window, off the lists, cut with
// an ellipsis and read whole by a screen reader.
TEST_F(FaultsTest, PastedNamesStayOnOneLineAndWithinTheResults) {
    const QString longName = QString(300, QChar(u'Ж'));
    const QString longClass = QStringLiteral(u"11Б") + QString(100, QLatin1Char('W'));
    auto paste = [](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        PressKey(Qt::Key_V, QString(), Qt::ControlModifier);
    };
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [&] {
        paste(QStringLiteral(u"Маша\r\nАнна\nЕва\rЛиза"));
        PressKey(Qt::Key_Tab);
        paste(longName);
        PressKey(Qt::Key_Tab);
        paste(longClass);
        Click(Form1->BitBtn1);
        });
    script.When(
        "question 1", [] { return Waiting(Form2); }, [] { EXPECT_EQ(ToUtf8(PupilRecord.UserName), "Маша Анна Ева Лиза"); });
    AnswerFrom(1);
    script.When(
        "results", [] { return Waiting(Form4); },
        [&] {
        QWidget* window = Form4->Window();
        for (TLabel* label : {Form4->Label2, Form4->Label4}) {
            const QRect place = label->Widget()->geometry();
            EXPECT_TRUE(window->rect().contains(place)) << label->Name();
            for (TControl* other :
                 std::initializer_list<TControl*>{Form4->Memo1, Form4->Memo2, Form4->Memo3, Form4->BitBtn1, Form4->BitBtn2})
                EXPECT_FALSE(place.intersects(other->Widget()->geometry())) << label->Name() << " over " << other->Name();
            const QString shown = static_cast<QLabel*>(label->Widget())->text();
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        }
        EXPECT_EQ(Form4->Label2->Widget()->accessibleDescription(), QStringLiteral(u"Маша Анна Ева Лиза ") + longName);
        EXPECT_EQ(Form4->Label4->Widget()->accessibleDescription(), longClass);
        EXPECT_EQ(U(Form4->Label4->Caption()), longClass);
        Click(Form4->BitBtn2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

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
    void AnswerFrom(
        int first, std::function<bool(int)> wrong = [](int) { return false; }) {
        AnswerRun(script, {.answer = [wrong](int k, int a, int b) { return QString::number(wrong(k) ? a * b + 1 : a * b); },
                           .first = first});
    }
    void ExpectGradeThenClose(const char* grade) {
        script.When(
            "results", [] { return Waiting(Form4); },
            [grade] {
            EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), grade);
            Click(Form4->BitBtn2);
            });
    }
    Script script;
};

}  // namespace

TEST_F(BadInputTest, AMebibytePastedIntoEveryField) {
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [this] {
        Paste(kMiB);
        PressKey(Qt::Key_Tab);
        Paste(kMiB);
        PressKey(Qt::Key_Tab);
        Paste(kMiB);
        Click(Form1->BitBtn1);
        });
    script.When(
        "question 1", [] { return Waiting(Form2); },
        [this] {
        EXPECT_EQ(PupilRecord.UserName.size(), kMiB.size());
        EXPECT_EQ(PupilRecord.UserClass.size(), kMiB.size());
        Paste(kMiB);  // a number far outside the 32-bit range: wrong
        Click(Form2->BitBtn1);
        EXPECT_EQ(MultiplicationState.User[1], 2147483647);
        });
    AnswerFrom(2);
    script.When(
        "results", [] { return Waiting(Form4); },
        [] {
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
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [] {
        Type(QStringLiteral(u"Zoë 中文"));
        Type(QString::fromUcs4(U"\U0001F600", 1));
        PressKey(Qt::Key_unknown, QStringLiteral("\x01\x07"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral(u"Łukasz\u00A0№"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral("\t5"));
        Click(Form1->BitBtn1);
        });
    script.When(
        "question 1", [] { return Waiting(Form2); },
        [] {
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
    script.When(
        "results", [] { return Waiting(Form4); },
        [] {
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
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [] {
        PressKey(Qt::Key_Tab);
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral("3"));
        // A double click on the start button: one start, one question 1.
        QueueClick(Form1->BitBtn1);
        QueueClick(Form1->BitBtn1);
        });
    int firstProduct = 0;
    script.When(
        "question 1", [] { return Waiting(Form2) && MultiplicationState.inr == 1; },
        [&] {
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 1"));
        int a = 0, b = 0;
        ASSERT_TRUE(ReadQuestion(a, b));
        firstProduct = a * b;
        Type(QString::number(a * b));
        for (int i = 0; i < 2; ++i) Click(Form2->BitBtn1);  // questions 1 and 2 answered, 2 with nothing
        });
    script.When(
        "the queued presses were handled", [] { return Waiting(Form2) && MultiplicationState.inr == 6; },
        [&] {
        EXPECT_TRUE(queuedDuringWait);
        EXPECT_EQ(MultiplicationState.User[1], firstProduct);
        for (int slot = 2; slot <= 5; ++slot) EXPECT_EQ(MultiplicationState.User[slot], 0) << slot;
        });
    AnswerFrom(6);
    script.When(
        "results", [] { return Waiting(Form4); },
        [] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 2");  // questions 2 to 5 had no answer
        // A double click on the retake button: one retake.
        QueueClick(Form4->BitBtn1);
        QueueClick(Form4->BitBtn1);
        });
    script.When(
        "question 1 of run 2", [] { return Waiting(Form2); },
        [] {
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 1"));
        EXPECT_EQ(MultiplicationState.inr, 1);
        });
    AnswerFrom(1);
    script.When(
        "results of run 2", [] { return Waiting(Form4); },
        [] {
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
    script.When(
        "registering", [] { return Waiting(Form1); },
        [] {
        CloseBox(Form2);
        EXPECT_TRUE(Form1->Visible());
        CloseBox(Form1);
        });
    script.When(
        "back in the main window", [] { return Waiting(Form2); },
        [] {
        EXPECT_EQ(Form2->Label1->Caption(), "0 * 0 = ");
        EXPECT_EQ(Form2->MaskEdit1->Text(), "0");
        EXPECT_EQ(PupilRecord.UserName, u"");
        // The next press draws question 1 with the empty record.
        Click(Form2->BitBtn1);
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 1"));
        EXPECT_EQ(MultiplicationState.User[0], 0);
        });
    AnswerFrom(1, [](int k) { return k == 4; });
    script.When(
        "results", [] { return Waiting(Form4); },
        [] {
        EXPECT_EQ(ToUtf8(Form4->Label1->Caption()), "Оценка: 4");
        CloseBox(Form2);  // blocked behind the results
        EXPECT_TRUE(Form4->Visible());
        CloseBox(Form4);  // a retake
        });
    script.When(
        "question 1 of run 2", [] { return Waiting(Form2); }, [] { CloseBox(Form2); });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(errors.empty());
}
