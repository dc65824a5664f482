// SPDX-License-Identifier: GPL-3.0-or-later
// The layouts at every display scaling: run by CTest at 100 %, 150 % and
// 200 %.  Controls keep their places, stand on the window's picture, show
// their whole text and do not run into each other.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "tests/support/quiz_test.h"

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
    // Visible controls that reach outside the window's background picture,
    // which the layout was made for (logical pixels, at every scaling).
    static std::vector<std::string> OffThePicture(TForm* form, QLabel* picture) {
        const QRect frame(QPoint(0, 0), picture->pixmap().deviceIndependentSize().toSize());
        std::vector<std::string> found;
        if (frame.isEmpty()) found.push_back("no picture");
        for (QWidget* w : form->Window()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->isHidden() && w != picture && !frame.contains(w->geometry()))
                found.push_back(w->objectName().toStdString());
        return found;
    }
    static void ExpectWholeTexts(TForm* form) {
        for (QLabel* label : form->Window()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label->isHidden() || label->property("picture").isValid()) continue;
            EXPECT_GE(label->width(), label->sizeHint().width())
                << form->ClassName() << " " << label->objectName().toStdString();
            EXPECT_GE(label->height(), label->sizeHint().height())
                << form->ClassName() << " " << label->objectName().toStdString();
        }
    }
};

}  // namespace

TEST_F(LayoutScalingTest, ControlsKeepTheirPlacesAndShowTheirWholeTexts) {
    // CTest runs this at each scaling through QT_SCALE_FACTOR.
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    EXPECT_EQ(scale, factor.isEmpty() ? 1.0 : factor.toDouble());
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
    const std::pair<TForm*, TImage*> windows[] = {{Form1, Form1->Image1}, {Form2, Form2->Image1}, {Form4, Form4->Image1}};
    for (const auto& [form, picture] : windows) {
        ExpectWholeTexts(form);
        EXPECT_EQ(Overlaps(form), std::vector<std::string>{}) << form->ClassName() << " at " << scale;
        EXPECT_EQ(OffThePicture(form, static_cast<QLabel*>(picture->Widget())), std::vector<std::string>{})
            << form->ClassName() << " at " << scale;
    }
}

// Every label of every window shows its text as typed: a name with markup
// signs takes the width of all its signs, never the width of markup drawn.
TEST_F(LayoutScalingTest, EveryLabelShowsItsTextAsTyped) {
    const QString typed = QStringLiteral("<b>x</b> <i>y</i>");
    for (TForm* form : std::initializer_list<TForm*>{Form1, Form2, Form3, Form4})
        for (QLabel* label : form->Window()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label->property("picture").isValid()) continue;
            label->setText(typed);
            EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(typed))
                << form->ClassName() << " " << label->objectName().toStdString();
        }
}

// The pictures are drawn at their natural size from the top-left corner
// (stretched only in the quadratic window): what lies below the picture is
// the window's own colour.
TEST_F(LayoutScalingTest, PicturesAreDrawnFromTheTopLeftCorner) {
    Form2->Window()->resize(1100, 900);
    const QImage picture = QImage(QStringLiteral(":/pictures/multiplication.gif")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(1024, 768));
    const QImage shown = Form2->Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shown.devicePixelRatio();
    const auto at = [&](int x, int y) { return shown.pixel(int(x * ratio), int(y * ratio)); };
    // Points of the picture's frame, away from every control.
    for (const QPoint point : {QPoint(3, 3), QPoint(1020, 3), QPoint(3, 764), QPoint(1020, 764), QPoint(3, 400)})
        EXPECT_EQ(at(point.x(), point.y()), picture.pixel(point)) << point.x() << "," << point.y();
    EXPECT_EQ(at(3, 850), Form2->Window()->palette().color(QPalette::Window).rgb());
}
