// SPDX-License-Identifier: GPL-3.0-or-later
// Texts beyond Windows-1251: a pupil whose name holds Tatar letters, and
// comment files that a teacher's editor saved in UTF-8.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "tests/support/quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

class TextTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
    }
    static QString Shown(TControl* label) { return static_cast<QLabel*>(label->Widget())->text(); }
    static QString ShownLine(TMemo* memo, int line) {
        return static_cast<QPlainTextEdit*>(memo->Widget())->document()->findBlockByNumber(line).text();
    }
    Script script;
};

}  // namespace

TEST_F(TextTest, APupilsTexts_KeepLettersThatWindows1251Lacks) {
    Register(script, QStringLiteral(u"Гөлнара"), QStringLiteral(u"Шәйхетдинова"), QStringLiteral(u"7Ә"));
    AnswerRun(script, {RightAnswer});
    script.When(
        "results", [] { return Waiting(Form4); },
        [] {
        EXPECT_EQ(Shown(Form4->Label2), QStringLiteral(u"Гөлнара Шәйхетдинова"));
        EXPECT_EQ(Shown(Form4->Label4), QStringLiteral(u"7Ә"));
        Click(Form4->BitBtn2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    // As the class journal takes them.
    EXPECT_EQ(ToUtf8(PupilRecord.UserName), "Гөлнара");
    EXPECT_EQ(ToUtf8(PupilRecord.UserSurname), "Шәйхетдинова");
    EXPECT_EQ(ToUtf8(PupilRecord.UserClass), "7Ә");
}

TEST_F(TextTest, TheNameLineOfTheQuadraticTest_KeepsLettersThatWindows1251Lacks) {
    Register(script, QStringLiteral(u"Айгөл"), QStringLiteral(u"Нурғалиева"), QStringLiteral(u"8Ә"));
    script.Start();
    Form3->Show();  // its activation opens the registration
    ASSERT_TRUE(script.Done());
    QuadraticState.EqNumber = 6;  // the sixth equation answered: the test completes
    Press(Form3->BitBtn1);
    Form3->Edit1->SetText(A("мост"));  // the answers open to the code
    Press(Form3->BitBtn3);
    EXPECT_EQ(ShownLine(Form3->Memo3, QuadraticState.LineNo), QStringLiteral(u"Айгөл Нурғалиева 8Ә"));
}

// A comment file is read as UTF-8 when it is valid UTF-8 holding a byte above
// 127 (a byte-order mark dropped), and as Windows-1251 otherwise.
struct CommentBytes {
    const char* name;
    std::string bytes;
    QString shown;
};

class CommentEncodingTest : public TextTest, public ::testing::WithParamInterface<CommentBytes> {};

TEST_P(CommentEncodingTest, ShowsTheTeachersText) {
    WriteFile("a5.txn", GetParam().bytes);
    Register(script, QStringLiteral("Ivan"), QStringLiteral("Petrov"), QStringLiteral("3"));
    AnswerRun(script, {RightAnswer});
    script.When(
        "results", [] { return Waiting(Form4); },
        [] {
        EXPECT_EQ(static_cast<QPlainTextEdit*>(Form4->Memo3->Widget())->toPlainText(), GetParam().shown);
        Click(Form4->BitBtn2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommentEncodingTest,
    ::testing::Values(CommentBytes{"Utf8", "Отлично!\nМолодец.", QStringLiteral(u"Отлично!\nМолодец.")},
                      CommentBytes{"Utf8WithByteOrderMark", "\xEF\xBB\xBFОтлично!\r\n", QStringLiteral(u"Отлично!")},
                      CommentBytes{"Utf8BeyondWindows1251", "Бик яхшы, Гөлнара!", QStringLiteral(u"Бик яхшы, Гөлнара!")},
                      CommentBytes{"ByteOrderMarkAndAsciiOnly", "\xEF\xBB\xBFWell done", QStringLiteral("Well done")},
                      CommentBytes{"Windows1251", "\xCE\xF2\xEB\xE8\xF7\xED\xEE!", QStringLiteral(u"Отлично!")},
                      CommentBytes{"Windows1251WithYo", "\xD2\xE2\xB8\xF0\xE4\xEE.", QStringLiteral(u"Твёрдо.")},
                      CommentBytes{"AsciiOnly", "Well done", QStringLiteral("Well done")},
                      // Windows-1251 bytes that happen to be valid UTF-8 («Рѕ» is «о»
                      // in UTF-8): the rule reads them as UTF-8.
                      CommentBytes{"Windows1251ThatIsValidUtf8", "\xD0\xBE", QStringLiteral(u"о")},
                      // Not UTF-8: an overlong form, a surrogate, a character cut off at the
                      // end of the file, a lone continuation byte.
                      CommentBytes{"OverlongForm", "\xC0\xAF", QStringLiteral(u"А\u0407")},
                      CommentBytes{"EncodedSurrogate", "\xED\xB0\x80", QStringLiteral(u"н°\u0402")},
                      CommentBytes{"CutOffAtTheEnd", "\xD0\x9E\xD0", QStringLiteral(u"РћР")},
                      CommentBytes{"LoneContinuationByte", "\xB8", QStringLiteral(u"ё")}),
    [](const auto& test) { return std::string(test.param.name); });
