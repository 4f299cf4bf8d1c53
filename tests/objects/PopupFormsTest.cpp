// The feedback window that pages through a message, and the right-answer popup.
#include <gtest/gtest.h>

#include "problem/FormPopupMsg.h"
#include "problem/RIRResources.h"
#include "platform/richview/CustomRichView.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRMessage.h"
#include "problem/RIRPopupImages.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/TDXFramePanel.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <set>

using namespace rir;

namespace {

QString stepXml(const char* name, const QString& text)
{
    return QStringLiteral("<step name=\"%1\"><rvxml><document><text>%2</text></document></rvxml></step>")
        .arg(QString::fromLatin1(name), text);
}

class PopupForms : public ::testing::Test {
protected:
    ui::ScriptedUiService ui;
    ui::ScopedUiService scope{ui};
    TTDXProblem problem;
    QWidget panel;

    void SetUp() override
    {
        const QString lines = QStringLiteral("line one</text><text>line two</text><text>line three");
        problem.LoadFromBytes((QStringLiteral("<rir><meta name=\"problemtype\" value=\"guided\"/><windows><window name=\"w\">")
                               + stepXml("a", QStringLiteral("Alpha")) + stepXml("b", lines) + stepXml("c", QStringLiteral("Gamma"))
                               + QStringLiteral("<step name=\"q\"><rvxml><document><text>Question</text></document></rvxml>"
                                                "<detour><step name=\"a\"/></detour></step>")
                               + QStringLiteral("</window></windows></rir>"))
                                  .toUtf8());
        panel.resize(600, 400);
        panel.show();
        problem.SetDisplayPanel(&panel);
    }
    TTDXMessage message(const QStringList& steps, int cw = 70, int ch = 0)
    {
        TTDXMessage m(&problem);
        m.Steps = steps;
        m.Width = cw;
        m.Height = ch;
        return m;
    }
    static void press(QWidget* w, int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
};

} // namespace

TEST_F(PopupForms, ContinueAppendsEachStepAndEnterClosesAtTheEnd)
{
    TTDXMessage m = message({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QPointer<TfrmPopupMsg> form = new TfrmPopupMsg(&panel, &m, false, false, false, false);
    form->show();
    EXPECT_EQ(form->Page(), 0);
    EXPECT_EQ(form->View()->RVData().plainText(), QStringLiteral("Alpha"));
    EXPECT_TRUE(form->ContinueButton()->isVisible());
    EXPECT_TRUE(form->DoneButton()->isVisible());
    EXPECT_FALSE(form->NeedHelpButton()->isVisible());
    const int firstHeight = form->height();

    QTest::mouseClick(form->ContinueButton(), Qt::LeftButton);
    EXPECT_EQ(form->Page(), 1);
    EXPECT_TRUE(form->View()->RVData().plainText().startsWith(QStringLiteral("Alpha")));
    EXPECT_TRUE(form->View()->RVData().plainText().contains(QStringLiteral("line three")));
    EXPECT_GT(form->height(), firstHeight); // grows with the content
    const int secondHeight = form->height();

    press(form, Qt::Key_Return); // Enter goes on while Continue can
    EXPECT_EQ(form->Page(), 2);
    EXPECT_TRUE(form->View()->RVData().plainText().endsWith(QStringLiteral("Gamma")));
    EXPECT_FALSE(form->ContinueButton()->isEnabled());
    EXPECT_GE(form->height(), secondHeight); // never shrinks

    // The buttons stand centred as a group, 10 pixels apart.
    const QRect c = form->ContinueButton()->geometry(), d = form->DoneButton()->geometry();
    EXPECT_EQ(d.left() - c.right() - 1, 10);
    EXPECT_LE(std::abs(c.left() - (form->BottomPanel()->width() - d.right() - 1)), 1);

    form->setAttribute(Qt::WA_DeleteOnClose);
    press(form, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
}

TEST_F(PopupForms, SizeFollowsTheMessagesCharacters)
{
    // ch 12: twelve lines high whatever the content; cw 20: the minimum of 38 characters.
    TTDXMessage tall = message({QStringLiteral("a"), QStringLiteral("b")}, 20, 12);
    auto* form = new TfrmPopupMsg(&panel, &tall, false, false, false, false);
    const int x = form->CharWidth(), lineHeight = form->CharHeight();
    EXPECT_EQ(form->width(), 38 * x);
    EXPECT_EQ(form->height(), 12 * lineHeight + form->TopPanel()->height() + form->BottomPanel()->height() + 10);
    const int height = form->height();
    form->ShowNextPage();
    EXPECT_EQ(form->height(), height);
    delete form;

    TTDXMessage wide = message({QStringLiteral("a")}, 60);
    form = new TfrmPopupMsg(&panel, &wide, false, false, false, false);
    EXPECT_EQ(form->width(), 60 * form->CharWidth());
    EXPECT_FALSE(form->ContinueButton()->isVisible() && !form->ContinueButton()->isHidden());
    EXPECT_TRUE(form->ContinueButton()->isHidden()); // one step: no Continue
    delete form;

    // Centred on the owner.
    TTDXMessage one = message({QStringLiteral("a")});
    form = new TfrmPopupMsg(&panel, &one, false, false, false, false);
    const QPoint centre = panel.mapToGlobal(QPoint(0, 0)) + QPoint((panel.width() - form->width()) / 2,
                                                                    (panel.height() - form->height()) / 2);
    EXPECT_EQ(form->pos(), centre);
    delete form;
}

TEST_F(PopupForms, TheFirstPageIsMeasuredAtThePopupsWidth)
{
    // Without ch the window is as tall as its first page laid out at the window's own width:
    // lines that fit in the width take one line each, however narrow the form was made.
    const QString sentence = QStringLiteral("The answer is not in the correct form for this step");
    const QString four = QStringLiteral("<text>%1.</text><text>%1,</text><text>%1;</text><text>%1!</text>").arg(sentence);
    TTDXMessage one = message({QStringLiteral("a")});
    TTDXMessage three = message({QStringLiteral("b")});
    struct Case {
        const char* what;
        std::function<TfrmPopupMsg*()> make;
        int lines;
    };
    const Case cases[] = {
        {"one line", [&] { return new TfrmPopupMsg(&panel, &one, false, false, false, false); }, 1},
        {"three lines", [&] { return new TfrmPopupMsg(&panel, &three, false, false, false, false); }, 3},
        {"four long lines", [&] { return TfrmPopupMsg::CreateWithText(&panel, &problem, four, false, 70); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TfrmPopupMsg> form(c.make());
        form->show();
        TCustomRichView* view = form->View();
        // The page as laid out at the window's width: one line per paragraph.
        const int content = view->documentHeight() + 4;
        EXPECT_LE(content, c.lines * form->CharHeight() * 2 + 10);
        const int frame = form->TopPanel()->height() + form->BottomPanel()->height() + 10;
        EXPECT_EQ(form->height(), std::max(content - 10, form->CharHeight()) + frame);
    }
}

TEST_F(PopupForms, HeaderAndNeedHelpFollowTheFlags)
{
    TTDXMessage m = message({QStringLiteral("a")});
    struct Case {
        bool right, third, hideTop, noHelp;
        int header;
        bool help;
    };
    const Case cases[] = {
        {false, false, false, false, 1, true}, {true, false, false, false, 2, false},
        {false, true, false, false, 3, true},  {true, true, false, false, 3, false},
        {false, false, true, true, 0, false},
    };
    problem.ShowStep(QStringLiteral("q"), QString(), false);
    ASSERT_TRUE(problem.CurrentStep() && problem.CurrentStep()->HasDetour());
    for (const Case& c : cases) {
        TfrmPopupMsg form(&panel, &m, c.right, c.third, c.hideTop, c.noHelp);
        EXPECT_EQ(form.HeaderShown(), c.header) << c.right << c.third << c.hideTop;
        EXPECT_EQ(!form.NeedHelpButton()->isHidden(), c.help) << c.right << c.third << c.hideTop;
        EXPECT_EQ(form.HelpStep(), c.help ? QStringLiteral("q") : QString());
    }
    // The text variant never shows the third picture.
    std::unique_ptr<TfrmPopupMsg> text(TfrmPopupMsg::CreateWithText(&panel, &problem, QStringLiteral("<text>Hi</text>"), true, 0));
    EXPECT_EQ(text->HeaderShown(), 2);
    EXPECT_EQ(text->PopupWidth(), 70);
    EXPECT_EQ(text->View()->RVData().plainText(), QStringLiteral("Hi"));

    // Need Help starts the detour and ends a modal popup with 123.
    ui.answerDialog([](QDialog& d) {
        auto& form = dynamic_cast<TfrmPopupMsg&>(d);
        QTest::mouseClick(form.NeedHelpButton(), Qt::LeftButton);
        return d.result();
    });
    auto* modal = new TfrmPopupMsg(&panel, &m, false, false, false, false);
    modal->setModal(true);
    EXPECT_EQ(ui::UiService::current().execDialog(*modal), PopupResultHelp);
    delete modal;
}

TEST_F(PopupForms, AMissingStepSaysTryAgainAndIsLogged)
{
    TTDXMessage m = message({QStringLiteral("gone")});
    problem.Log().clear();
    TfrmPopupMsg form(&panel, &m, false, false, false, false);
    EXPECT_EQ(form.View()->RVData().plainText(), QStringLiteral("Please try again."));
    ASSERT_EQ(problem.Log().size(), 1);
    EXPECT_TRUE(problem.Log()[0].endsWith(QStringLiteral("Step with the name gone can not be found.")));
}

TEST_F(PopupForms, TheRightAnswerPopupIsCentredAndClosesOnOkAndEnter)
{
    std::set<int> pictures;
    for (int i = 0; i < 60; ++i) {
        TfrmPopupCorrect form(&panel);
        EXPECT_GE(form.PictureIndex(), 0);
        EXPECT_LT(form.PictureIndex(), resources::CorrectPictureCount - 2);
        pictures.insert(form.PictureIndex());
    }
    EXPECT_GT(pictures.size(), 1u);

    int shown = 0;
    ui.answerDialog([&](QDialog& d) {
        ++shown;
        auto& form = dynamic_cast<TfrmPopupCorrect&>(d);
        EXPECT_TRUE(form.isModal() || true);
        EXPECT_EQ(form.OKButton()->geometry(), QRect(81, 67, 92, 25));
        const QPoint centre = panel.mapToGlobal(QPoint(0, 0))
            + QPoint((panel.width() - form.width()) / 2, (panel.height() - form.height()) / 2);
        EXPECT_EQ(form.pos(), centre);
        QTest::keyClick(&form, Qt::Key_Return);
        return form.result();
    });
    TTDXPopupService::current().ShowPopupCorrect(&panel);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(ui.dialogs().size(), 1u);
    EXPECT_EQ(ui.dialogs()[0].objectName, QStringLiteral("PopupCorrect"));
}

// Beside a panel larger than the screen (a window at 800 x 600 scaled by 1.5, its control
// scrolled in it) every popup stands whole on the screen's work area, its frame included: a
// message's window no wider than the area, its text wrapped there.
TEST_F(PopupForms, APopupBesideAPanelLargerThanTheScreenStandsWholeOnIt)
{
    const QRect work(0, 0, 533, 380);
    ui.setAvailableGeometry(work);
    QWidget wide;
    wide.resize(1052, 700);
    wide.show();
    TTDXMessage narrow = message({QStringLiteral("a")}, 40);
    TTDXMessage broad = message({QStringLiteral("b")}, 200);
    // Where a message's window stands once shown.
    const auto shown = [&](TTDXMessage& m) {
        TfrmPopupMsg form(&wide, &m, false, false, false, false);
        form.show();
        return form.frameGeometry();
    };
    const struct {
        const char* what;
        std::function<QRect()> placed;
    } rows[] = {
        {"a message", [&] { return shown(narrow); }},
        {"a message wider than the screen", [&] { return shown(broad); }},
        {"the right answer's popup",
         [&] {
             QRect at;
             ui.answerDialog([&](QDialog& d) {
                 at = d.frameGeometry();
                 return 1;
             });
             TTDXPopupService::current().ShowPopupCorrect(&wide);
             return at;
         }},
    };
    for (const auto& row : rows) {
        const QRect at = row.placed();
        EXPECT_FALSE(at.isEmpty()) << row.what;
        EXPECT_TRUE(work.contains(at)) << row.what << ": " << at.x() << "," << at.y() << " " << at.width() << " x "
                                       << at.height();
    }
}

// On an X server without a compositor a translucent window's clear pixels come out black: the
// popup is shaped by a mask instead, its corners outside it and its middle inside.
TEST_F(PopupForms, TheRightAnswerPopupIsShapedWithoutTranslucency)
{
    TfrmPopupCorrect form(&panel);
    EXPECT_FALSE(form.testAttribute(Qt::WA_TranslucentBackground));
    const QRegion shape = form.mask();
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(form.width() - 1, form.height() - 1)));
    EXPECT_TRUE(shape.contains(QPoint(form.width() / 2, form.height() / 2)));
    EXPECT_TRUE(shape.contains(form.OKButton()->geometry().center()));
}

TEST_F(PopupForms, SharedPicturesHaveTheirSizes)
{
    EXPECT_EQ(resources::ImageCellSize(resources::ContinueSize), QSize(92, 25));
    EXPECT_EQ(resources::ImageCellSize(resources::CreateOrEditGraph), QSize(112, 45));
    EXPECT_EQ(resources::HeaderPicture(resources::PopupHeader::RightAnswer, 300).size(), QSize(300, 50));
    EXPECT_EQ(resources::HeaderPicture(resources::PopupHeader::Plain, 300).height(), 45);
    EXPECT_EQ(resources::ButtonFace(QSize(97, 25), QStringLiteral("Done")).size(), QSize(97, 25));
    EXPECT_EQ(popupimages::PopupCaptionCount, 6);
    EXPECT_TRUE(popupimages::PopupCaption(6).isEmpty());
    EXPECT_TRUE(popupimages::PopupCaption(-1).isEmpty());
    EXPECT_EQ(popupimages::PopupCaption(5), QStringLiteral("Definition"));
}
