// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Unit4.h"

#include "forms/Grades.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/layout_facts.h"
#include "platform/application.h"
#include "journal/journal.h"

using namespace platform;
using namespace platform::literals;

TResultsCounters ResultsCounters;
FormReference<TForm4> Form4;

TForm4::TForm4() {
    BuildWhenFirstNeeded(kUnit4Layout, [this] {
        BuildFromLayout();
        OnActivate = [this] { FormActivate(this); };
        BitBtn1->OnClick = [this] { BitBtn1Click(BitBtn1); };
        BitBtn2->OnClick = [this] { BitBtn2Click(BitBtn2); };
    });
}

// Everything happens before the pupil sees the window: the run listed and
// graded, the pupil named, the state cleared, and question 1 of the next run
// drawn behind this window, so that the retake button only has to close it.
// The window is drawn at once; it takes input once the run is kept in the
// class journal, and only then does an unreadable comment file say so.
void TForm4::FormActivate(TObject*) {
    // Stays only when no comment file replaces it.
    Memo3->SetLine(ResultsCounters.HeadLine, " Если вы видите это сообщение, то значит, в работе теста произошла ошибка   "_a +
                                                 IntToStr(MultiplicationState.Estimation) + "   ");
    ListRun();
    const TGrade* grade = SetGrade();
    Label2->SetCaption(PupilRecord.UserName + u" " + PupilRecord.UserSurname);
    Label4->SetCaption(PupilRecord.UserClass);
    if (grade) {
        KeepInJournal();
        ShowComment(*grade);
    }
    ResetForNextRun();
    Form2->BitBtn1Click(Form4);
}

// Both lists under their headings, question k on line k + 2 (line 1 stays
// empty), each wrong answer marked.
void TForm4::ListRun() {
    const TMultiplicationState& state = MultiplicationState;
    TResultsCounters& counters = ResultsCounters;
    counters.HeadLine = 0;
    counters.ListIndex = 0;
    Memo1->SetLine(counters.HeadLine, " Правильные ответы "_a);
    Memo2->SetLine(0, " Ваши ответы "_a);
    for (counters.ListIndex = 0; counters.ListIndex <= 19; counters.ListIndex = counters.ListIndex + 1) {
        const TAnswerEntry& question = state.Answers[counters.ListIndex];
        const std::int32_t typed = state.User[counters.ListIndex + 1];
        const AnsiString asked = QuestionText(question.Factor1, question.Factor2);
        Memo1->SetLine(counters.ListIndex + 2, asked + IntToStr(question.Product));
        Memo2->SetLine(counters.ListIndex + 2, asked + IntToStr(typed));
        if (question.Product != typed)
            Memo2->SetLine(counters.ListIndex + 2, asked + IntToStr(typed) + "         Ошибка!"_a);
    }
}

namespace {

// Twenty questions: 17 or fewer right give 2, 18 give 3, 19 give 4, all 20
// give 5.  A count above 20 (kept from a run whose results failed) has none.
std::int32_t MultiplicationMark(std::int32_t rightCount) { return rightCount <= 17 ? 2 : rightCount - 15; }

}  // namespace

// The grade; none for a count above 20 (kept from a run whose results
// failed).
const TGrade* TForm4::SetGrade() {
    const std::int32_t rightCount = MultiplicationState.Estimation;
    if (rightCount > 20) return nullptr;
    const TGrade& grade = GradeFor(MultiplicationMark(rightCount));
    Label1->SetCaption(grade.Caption);
    return &grade;
}

// The comment of the grade.  A comment file that cannot be read is
// reported once the window takes input, and the run is still closed
// normally: the next run must count from 0.  The comment field then holds
// the notice alone: the lines below it would be another grade's comment.
void TForm4::ShowComment(const TGrade& grade) {
    bool loaded = false;
    Application->Dispatch(
        [this, &grade, &loaded] {
        Memo3->LoadFromFile(grade.CommentFile);
        loaded = true;
        },
        *this);
    if (!loaded) {
        const AnsiString notice = Memo3->Line(ResultsCounters.HeadLine);
        Memo3->Clear();
        Memo3->SetLine(ResultsCounters.HeadLine, notice);
    }
}

// The graded run goes to the class journal, which commits it off this
// thread; the window takes input once the run is kept (or known not to be),
// so that once the pupil can act on the grade the run survives a killed
// program or a power cut.
void TForm4::KeepInJournal() {
    const TMultiplicationState& state = MultiplicationState;
    journal::Run run;
    run.firstName = ToUtf8(PupilRecord.UserName);
    run.surname = ToUtf8(PupilRecord.UserSurname);
    run.className = ToUtf8(PupilRecord.UserClass);
    run.rightCount = state.Estimation;
    run.grade = MultiplicationMark(state.Estimation);
    for (int k = 0; k <= 19; ++k) {
        const TAnswerEntry& question = state.Answers[k];
        run.answers.push_back({k + 1, question.Factor1, question.Factor2, question.Product, ToUtf8(state.Typed[k + 1]),
                               state.User[k + 1], state.AnswerMilliseconds[k + 1]});
    }
    HoldInput();
    journal::Record(run, [](bool) {
        if (Form4) Form4->ReleaseInput();
    });
}

// The results reset: the count and the pairs of the run, so that the next
// run may ask any pair again.
void TForm4::ResetForNextRun() {
    TMultiplicationState& state = MultiplicationState;
    state.LineBase = 0;
    state.Estimation = 0;
    ResultsCounters.HeadLine = 0;
    ResultsCounters.ListIndex = 0;
    for (TAnswerEntry& entry : state.Answers) {
        entry.Factor1 = 0;
        entry.Factor2 = 0;
    }
    for (std::int32_t& slot : state.User) slot = 0;
}

void TForm4::BitBtn1Click(TObject*) { Close(); }

// The main window's close ends the program once this handler has returned.
void TForm4::BitBtn2Click(TObject*) {
    Form2->Close();
    Close();
}
