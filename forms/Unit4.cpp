#include "Unit4.h"

#include "Unit1.h"
#include "Unit2.h"
#include "application.h"
#include "journal.h"

using namespace platform;
using namespace platform::literals;

TResultsCounters ResultsCounters;
TForm4* Form4 = nullptr;

namespace {
TResultsCounters& C = ResultsCounters;
TMultiplicationState& S = MultiplicationState;

// The run being listed, as the journal keeps it.
journal::Run FinishedRun(int grade) {
    journal::Run run;
    run.firstName = PupilTextUtf8(PupilRecord.UserName);
    run.surname = PupilTextUtf8(PupilRecord.UserSurname);
    run.className = PupilTextUtf8(PupilRecord.UserClass);
    run.rightCount = S.Estimation;
    run.grade = grade;
    for (int k = 0; k <= 19; ++k) {
        const TAnswerEntry& question = S.Answers[k];
        run.answers.push_back({k + 1, question.Factor1, question.Factor2, question.Product, ToUtf8(S.Typed[k + 1]),
                               S.User[k + 1]});
    }
    return run;
}
}  // namespace

TForm4::TForm4()
    : TForm("Unit4"),
      Memo1(Find<TMemo>("Memo1")),
      Memo2(Find<TMemo>("Memo2")),
      Memo3(Find<TMemo>("Memo3")),
      Label1(Find<TLabel>("Label1")),
      Label2(Find<TLabel>("Label2")),
      BitBtn1(Find<TBitBtn>("BitBtn1")),
      Image1(Find<TImage>("Image1")),
      BitBtn2(Find<TBitBtn>("BitBtn2")),
      Label3(Find<TLabel>("Label3")),
      Label4(Find<TLabel>("Label4")) {
    OnActivate = [this] { FormActivate(this); };
    BitBtn1->OnClick = [this] { BitBtn1Click(BitBtn1); };
    BitBtn2->OnClick = [this] { BitBtn2Click(BitBtn2); };
}

void TForm4::FormActivate(TObject*) {
    // 1. Fall-back notice, replaced by the comment file when it loads.
    Memo3->SetLine(C.HeadLine, " Если вы видите это сообщение, то значит, в работе теста произошла ошибка   "_a +
                                   IntToStr(S.Estimation) + "   ");

    // 2.
    C.HeadLine = 0;
    C.ListIndex = 0;

    // 3. Headings; line 1 stays empty.
    Memo1->SetLine(C.HeadLine, " Правильные ответы "_a);
    Memo2->SetLine(0, " Ваши ответы "_a);

    // 4. The run, question by question, each wrong answer marked.
    for (C.ListIndex = 0; C.ListIndex <= 19; C.ListIndex = C.ListIndex + 1) {
        const TAnswerEntry& question = S.Answers[C.ListIndex];
        const std::int32_t typed = S.User[C.ListIndex + 1];
        const AnsiString asked = IntToStr(question.Factor1) + " * " + IntToStr(question.Factor2) + " = ";
        Memo1->SetLine(C.ListIndex + 2, asked + IntToStr(question.Product));
        Memo2->SetLine(C.ListIndex + 2, asked + IntToStr(typed));
        if (question.Product != typed) Memo2->SetLine(C.ListIndex + 2, asked + IntToStr(typed) + "         Ошибка!"_a);
    }

    // 5. Grade, then the comment of the grade.  A comment file that cannot be
    //    read is reported, and the run is still closed normally below: the
    //    next run must count from 0.
    const char* commentFile = nullptr;
    int grade = 0;
    if (S.Estimation <= 17) {
        Label1->SetCaption("Оценка: 2"_a);
        commentFile = "a2.txn";
        grade = 2;
    } else if (S.Estimation == 18) {
        Label1->SetCaption("Оценка: 3"_a);
        commentFile = "a3.txn";
        grade = 3;
    } else if (S.Estimation == 19) {
        Label1->SetCaption("Оценка: 4"_a);
        commentFile = "a4.txn";
        grade = 4;
    } else if (S.Estimation == 20) {
        Label1->SetCaption("Оценка: 5"_a);
        commentFile = "a5.txn";
        grade = 5;
    }
    if (commentFile) Application->Dispatch([this, commentFile] { Memo3->LoadFromFile(commentFile); });

    // 6. The pupil.
    Label2->SetCaption(PupilRecord.UserName + " " + PupilRecord.UserSurname);
    Label4->SetCaption(PupilRecord.UserClass);

    // The finished run is kept before this window takes input.
    journal::Record(FinishedRun(grade));

    // 7. Results reset.
    S.LineBase = 0;
    S.Estimation = 0;
    C.HeadLine = 0;
    C.ListIndex = 0;
    for (TAnswerEntry& entry : S.Answers) {
        entry.Factor1 = 0;
        entry.Factor2 = 0;
    }
    for (std::int32_t& slot : S.User) slot = 0;

    // 8. Question 1 of the next run stands behind this window before it
    //    takes input.
    Form2->BitBtn1Click(Form4);
}

void TForm4::BitBtn1Click(TObject*) { Close(); }

void TForm4::BitBtn2Click(TObject*) {
    Form2->Close();
    Close();
}
