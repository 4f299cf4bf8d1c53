// The sample problem of examples/ worked offscreen as a student works it: its values drawn,
// its frames laid out, answers typed into its fields with keys, checked with Enter, the
// feedback popups answered and the result posted. Pictures of the display are saved next to
// the test program for a person to look at: sample-problem.png (before checking),
// sample-problem-wrong.png (a wrong answer and its popup) and sample-problem-checked.png
// (finished), with sample-problem-right.png, -answer.png and -rollover.png for the other popups.
#include <gtest/gtest.h>

#include "common/ShownControls.h"
#include "equation/FormResponseHint.h"
#include "equation/KvEqLabel.h"
#include "problem/FormPopupMsg.h"
#include "objects/RIRInputField.h"
#include "platform/richview/CustomRichView.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRVariable.h"
#include "problem/TDXFramePanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QWidget>

using namespace rir;

namespace {

QString samplePath()
{
    return QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml");
}

int intValue(TTDXProblem& p, const QString& name)
{
    QString text;
    p.FindObject(name)->GetPropertyText(QString(), text);
    return text.toInt();
}

QString picturePath(const char* name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name);
}

// The panel with the popup drawn over it where it stands on the screen.
QImage withPopup(QWidget& panel, QWidget* popup)
{
    QCoreApplication::processEvents();
    const QPoint origin = panel.mapToGlobal(QPoint(0, 0));
    QRect area(QPoint(0, 0), panel.size());
    QRect popupRect;
    if (popup) {
        popupRect = QRect(popup->pos() - origin, popup->size());
        area = area.united(popupRect);
    }
    QImage image(area.size(), QImage::Format_ARGB32);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    painter.drawPixmap(-area.topLeft(), panel.grab());
    if (popup) {
        painter.drawPixmap(popupRect.topLeft() - area.topLeft(), popup->grab());
        painter.setPen(Qt::black);
        painter.drawRect(popupRect.translated(-area.topLeft()).adjusted(0, 0, -1, -1));
    }
    return image;
}

class SampleProblem : public ::testing::Test {
protected:
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QWidget panel;
    TTDXProblem p;
    std::vector<int> results;
    int checks = 0;

    void SetUp() override
    {
        panel.resize(640, 480);
        panel.setStyleSheet(QStringLiteral("background: white;"));
        panel.show();
        p.LoadFromFile(samplePath());
        EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
        // The host: a check asked for by Enter runs and a finished step goes on (the last one
        // posts the result).
        p.OnResult = [this](TTDXProblem*, int code) {
            results.push_back(code);
            return true;
        };
        p.OnCheckAnswerRequest = [this](QObject*) {
            ++checks;
            if (p.CheckAnswer())
                p.NextStep();
        };
        p.Display(&panel);
    }

    // The editor of the answer field named so.
    TTDXEqEditorField* editorOf(const char* name)
    {
        auto* field = qobject_cast<TTDXInputField*>(p.FindObject(QString::fromLatin1(name)));
        return field ? field->Editor() : nullptr;
    }
    // Types the answer into the editor as keys, replacing what it held, and presses Enter.
    void answer(TTDXEqEditorField* editor, const QString& text)
    {
        editor->Clear();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    TfrmPopupMsg* openPopup() const { return qobject_cast<TfrmPopupMsg*>(p.OpenPopup()); }
};

} // namespace

TEST_F(SampleProblem, RightAnswersAreCheckedAndPosted)
{
    // Both variables were drawn within their limits.
    const int len = intValue(p, QStringLiteral("len"));
    const int wid = intValue(p, QStringLiteral("wid"));
    EXPECT_GE(len, 6);
    EXPECT_LE(len, 15);
    EXPECT_GE(wid, 3);
    EXPECT_LT(wid, len);

    // Two frames, the statement above the questions; the first question waits for its answer.
    TTDXLayoutManager* layout = p.LayoutManager();
    ASSERT_EQ(layout->FrameCount(), 2);
    TTDXFramePanel* top = layout->GetFrame(0)->Panel();
    TTDXFramePanel* bottom = layout->GetFrame(1)->Panel();
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(bottom->geometry().top(), top->geometry().bottom() + 11);
    EXPECT_TRUE(top->View()->RVData().plainText().contains(QStringLiteral("A rectangular garden")));
    EXPECT_TRUE(bottom->View()->RVData().plainText().contains(QStringLiteral("How long is the fence?")));
    EXPECT_FALSE(bottom->View()->RVData().plainText().contains(QStringLiteral("How large is the lawn?")));
    EXPECT_EQ(p.State(), psWaitingInput);
    EXPECT_EQ(p.CurrentStep()->Name(), QStringLiteral("fence"));

    // The answer field stands in the text as an empty editor with the blue outline.
    TTDXEqEditorField* perim = editorOf("perim");
    ASSERT_TRUE(perim);
    EXPECT_TRUE(perim->isVisible());
    EXPECT_FALSE(perim->ReadOnly());
    EXPECT_EQ(perim->BevelShadow, color::toQColor(p.ActiveBorderColor));
    EXPECT_TRUE(perim->IsEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.grab().save(picturePath("sample-problem.png")));

    // Enter in an empty field asks for nothing.
    QTest::keyClick(perim, Qt::Key_Return);
    EXPECT_EQ(checks, 0);

    // The right perimeter: the right-answer popup, then the next question.
    boxes.answerDialog([this](QDialog& d) {
        EXPECT_TRUE(qobject_cast<TfrmPopupCorrect*>(&d));
        withPopup(panel, &d).save(picturePath("sample-problem-right.png"));
        return int(ui::ResultOk);
    });
    answer(perim, QString::number(2 * (len + wid)));
    EXPECT_EQ(checks, 1);
    ASSERT_EQ(boxes.dialogs().size(), 1u);
    EXPECT_EQ(boxes.dialogs()[0].objectName, QStringLiteral("PopupCorrect"));
    EXPECT_TRUE(perim->ReadOnly());
    EXPECT_EQ(perim->Color(), color::toQColor(p.AnsweredColor));
    EXPECT_FALSE(perim->ShowsWrongMark());
    EXPECT_EQ(p.CurrentStep()->Name(), QStringLiteral("lawn"));
    EXPECT_TRUE(results.empty());

    // The right area.
    TTDXEqEditorField* area = editorOf("area");
    ASSERT_TRUE(area);
    boxes.answerDialog(ui::ResultOk);
    answer(area, QString::number(len * wid));
    EXPECT_EQ(p.State(), psComplete);
    EXPECT_EQ(results, std::vector<int>{TTDXProblem::ResultCorrect});
    EXPECT_TRUE(area->ReadOnly());
    EXPECT_FALSE(area->ShowsWrongMark());

    // The review data keep both answers.
    QString review;
    p.GetReviewDataText(review);
    EXPECT_TRUE(review.contains(QStringLiteral("value=\"%1\"").arg(2 * (len + wid)))) << review.toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.grab().save(picturePath("sample-problem-checked.png")));
}

TEST_F(SampleProblem, WrongAnswersGetTryAgainThenTheCorrectAnswer)
{
    const int len = intValue(p, QStringLiteral("len"));
    const int wid = intValue(p, QStringLiteral("wid"));
    TTDXEqEditorField* perim = editorOf("perim");
    ASSERT_TRUE(perim);
    const QString wrong = QString::number(len + wid);

    // The first and second wrong answers: a "Please try again." popup each, without waiting.
    answer(perim, wrong);
    TfrmPopupMsg* popup = openPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->View()->RVData().plainText(), QStringLiteral("Please try again."));
    EXPECT_FALSE(perim->ReadOnly());
    const QImage shot = withPopup(panel, popup);
    EXPECT_TRUE(shot.save(picturePath("sample-problem-wrong.png")));
    QTest::mouseClick(popup->DoneButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(p.OpenPopup());

    answer(perim, wrong);
    ASSERT_TRUE(openPopup());
    EXPECT_EQ(p.Tries, 2);
    // Enter while the popup is open closes it and checks nothing.
    QTest::keyClick(perim, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(p.OpenPopup());
    EXPECT_EQ(p.Tries, 2);

    // The third: the correct and the given answers, modal; then the field shows the answer.
    QString summary;
    boxes.answerDialog([&](QDialog& d) {
        if (auto* form = qobject_cast<TfrmPopupMsg*>(&d)) {
            summary = form->View()->RVData().plainText();
            withPopup(panel, form).save(picturePath("sample-problem-answer.png"));
        }
        return int(ui::ResultOk);
    });
    answer(perim, wrong);
    EXPECT_TRUE(summary.contains(QStringLiteral("Correct answer:"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Your answer:"))) << summary.toStdString();
    EXPECT_TRUE(perim->ReadOnly());
    EXPECT_TRUE(perim->ShowsWrongMark());
    EXPECT_EQ(perim->Text(), QString::number(2 * (len + wid)));
    EXPECT_TRUE(p.CorrectAnswersShown);
    EXPECT_EQ(p.CurrentStep()->Name(), QStringLiteral("lawn"));

    // Hovering the wrong field shows what was answered.
    perim->ShowRollover();
    ASSERT_TRUE(perim->Rollover());
    withPopup(panel, perim->Rollover()).save(picturePath("sample-problem-rollover.png"));
    EXPECT_EQ(perim->Rollover()->LastResponse(), wrong);
    perim->HideRollover();

    // The second field right: the problem ends, not all correct.
    boxes.answerDialog(ui::ResultOk);
    answer(editorOf("area"), QString::number(len * wid));
    EXPECT_EQ(p.State(), psComplete);
    EXPECT_EQ(results, std::vector<int>{TTDXProblem::ResultIncorrect});
}

// Keys as the keyboard sends them: to the widget that has the focus.
TEST_F(SampleProblem, EnterOnTryAgainClosesThePopupWithoutSpendingATry)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    TTDXEqEditorField* perim = editorOf("perim");
    ASSERT_TRUE(perim);
    perim->setFocus();
    const auto keyboard = [](Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key);
    };
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    keyboard(Qt::Key_Return);
    EXPECT_EQ(p.Tries, 1);
    TfrmPopupMsg* popup = openPopup();
    ASSERT_TRUE(popup);
    QPointer<TfrmPopupMsg> guard(popup);

    // The popup holds the keyboard while it shows; Enter closes it and checks nothing.
    QTRY_VERIFY(popup->isActiveWindow());
    ASSERT_TRUE(QApplication::focusWidget() == popup || popup->isAncestorOf(QApplication::focusWidget()));
    keyboard(Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_FALSE(p.OpenPopup());
    EXPECT_EQ(p.Tries, 1);
    EXPECT_EQ(checks, 1);

    // The answer box has the keyboard again: the next answer goes into it.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(perim));
    keyboard(Qt::Key_Backspace);
    keyboard(Qt::Key_2);
    EXPECT_EQ(perim->Text(), QStringLiteral("2"));
    keyboard(Qt::Key_Return);
    EXPECT_EQ(p.Tries, 2);
    ASSERT_TRUE(openPopup());
    // Enter pressed again at once, before the window system has handed the popup the keyboard:
    // it closes the popup and checks nothing.
    keyboard(Qt::Key_Return);
    EXPECT_EQ(p.Tries, 2);
    EXPECT_FALSE(p.OpenPopup());
    EXPECT_EQ(checks, 2);
}

// A drawn value stands in its sentence like a word: its label is as wide as its digits and
// starts drawing at its left edge, so the spaces of the text around it are the only gaps.
TEST_F(SampleProblem, DrawnValuesStandInTheTextLikeWords)
{
    QCoreApplication::processEvents();
    for (const char* name : {"len", "wid"}) {
        auto* label = rirtest::shownControl<TKvEqLabel>(p, QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        const QImage image = label->grab().toImage();
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
        ASSERT_GE(left, 0) << name;
        EXPECT_LE(left, 1) << name << ": a gap before the value";
        EXPECT_GE(right, image.width() - 3) << name << ": a gap after the value";
    }
}
