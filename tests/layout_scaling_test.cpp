// The layouts at every display scaling: run by CTest at 100 %, 150 % and
// 200 %.  Controls keep their places, stay inside their window, show their
// whole text and do not run into each other.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit4.h"
#include "quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

class LayoutScalingTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
        Application->PrepareWindows();  // as for their first showing
    }
    // Visible controls of a window other than its picture that overlap.
    static std::vector<std::string> Overlaps(TForm* form) {
        std::vector<QWidget*> controls;
        for (QWidget* w : form->Window()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->isHidden() && !w->property("picture").isValid()) controls.push_back(w);
        std::vector<std::string> found;
        for (std::size_t i = 0; i < controls.size(); ++i)
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                // Neighbours may share their one-pixel border, as the lists do.
                if (const QRect common = controls[i]->geometry().intersected(controls[j]->geometry());
                    common.width() > 1 && common.height() > 1)
                    found.push_back(controls[i]->objectName().toStdString() + "/" + controls[j]->objectName().toStdString());
        return found;
    }
    static void ExpectWholeTexts(TForm* form) {
        for (QLabel* label : form->Window()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label->isHidden() || label->property("picture").isValid()) continue;
            EXPECT_GE(label->width(), label->sizeHint().width()) << form->ClassName() << " " << label->objectName().toStdString();
            EXPECT_GE(label->height(), label->sizeHint().height()) << form->ClassName() << " " << label->objectName().toStdString();
        }
    }
};

}  // namespace

TEST_F(LayoutScalingTest, ControlsKeepTheirPlacesAndShowTheirWholeTexts) {
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    RecordProperty("devicePixelRatio", std::to_string(scale));
    // Places are logical pixels: the same at every scaling.
    EXPECT_EQ(Form2->MaskEdit1->Widget()->geometry(), QRect(520, 245, 166, 89));
    EXPECT_EQ(Form2->BitBtn1->Widget()->geometry(), QRect(728, 280, 75, 25));
    EXPECT_EQ(Form1->BitBtn1->Widget()->geometry(), QRect(0, 154, 344, 33));
    EXPECT_EQ(Form4->Memo1->Widget()->geometry(), QRect(752, 136, 225, 433));

    // Texts as long as a run gives them.
    Form2->Label1->SetCaption("9 * 9 = ");
    Form2->Label2->SetCaption(A("Вопрос № 20"));
    Form4->Label1->SetCaption(A("Оценка: 5"));
    Form4->Label2->SetCaption(A("Анастасия Соловьёва"));
    Form4->Label4->SetCaption(A("11Б"));
    for (TForm* form : std::initializer_list<TForm*>{Form1, Form2, Form4}) {
        ExpectWholeTexts(form);
        EXPECT_EQ(Overlaps(form), std::vector<std::string>{}) << form->ClassName() << " at " << scale;
    }
}
