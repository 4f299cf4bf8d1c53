// Feedback messages shown in popups: rendering a message's steps and showing it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "CheckingTestSupport.h"
#include "ProblemTestSupport.h"
#include "problem/RIRMessage.h"

using namespace rir;

namespace {

class MessagePopup : public rirtest::CheckingFixture {
protected:
    void SetUp() override
    {
        loadSteps(QStringLiteral(R"(<step name="s1"/>)"
                                 R"(<step name="a"><rvxml><document><text>Alpha</text><text br="0">one</text></document></rvxml></step>)"
                                 R"(<step name="b" newline="sameline"><rvxml><document><text>Beta</text></document></rvxml></step>)"
                                 R"(<step name="c" newline="nextline"><rvxml><document><text>Gamma</text></document></rvxml></step>)"
                                 R"(<step name="d"><rvxml><document><text>Delta</text></document></rvxml></step>)"
                                 R"(<step name="e"/>)"
                                 R"(<step name="bad"><rvxml><document><text>x</text><control class="NoSuchControl"/></document></rvxml></step>)"));
    }
};

class EditorView : public TCustomRichView {
public:
    bool isEditor() const override { return true; }
};

} // namespace

TEST_F(MessagePopup, RenderStepsByNewlineMode)
{
    TTDXMessage m(&problem);
    m.Steps = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("missing"), QStringLiteral("c"),
                          QStringLiteral("e"), QStringLiteral("d")};
    EditorView editor;
    editor.RVData().addText(QStringLiteral("old"), 0);
    m.RenderSteps(&editor);
    // An editor starts empty: no blank before a; b continues a's paragraph; c starts a new
    // one; the empty e adds nothing; d gets a blank paragraph before it.
    EXPECT_EQ(editor.RVData().plainText(), QStringLiteral("AlphaoneBeta\r\nGamma\r\n\r\nDelta"));
    EXPECT_TRUE(problem.Log().isEmpty());

    // Another view is appended to: a starts with a blank paragraph.
    TCustomRichView view;
    view.RVData().addText(QStringLiteral("old"), 0);
    m.Steps = QStringList{QStringLiteral("a")};
    m.RenderSteps(&view);
    EXPECT_EQ(view.RVData().plainText(), QStringLiteral("old\r\n\r\nAlphaone"));

    // The sameline rule only joins when text was there before the step.
    TCustomRichView empty;
    m.Steps = QStringList{QStringLiteral("b")};
    m.RenderSteps(&empty);
    ASSERT_EQ(empty.RVData().itemCount(), 1);
    EXPECT_FALSE(empty.RVData().item(0)->continuesLine);
}

TEST_F(MessagePopup, ShowClosesTheOpenPopup)
{
    QWidget panel;
    problem.SetDisplayPanel(&panel);
    TTDXMessage m(&problem);
    m.Steps = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    m.Width = 33;
    EXPECT_EQ(m.Show(false), 0);
    QPointer<QDialog> first = problem.OpenPopup();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), &panel);
    ASSERT_EQ(popups.shown.size(), 1u);
    // The popup pages: the first step shows first.
    EXPECT_EQ(popups.shown[0].rendered, QStringLiteral("Alphaone"));
    EXPECT_EQ(popups.shown[0].width, 33);
    EXPECT_FALSE(popups.shown[0].rightPicture);

    popups.results.push_back(PopupResultHelp);
    TTDXMessage right(&problem);
    right.IsCorrectMessage = true;
    right.Steps = QStringList{QStringLiteral("d")};
    EXPECT_EQ(right.Show(true), PopupResultHelp);
    EXPECT_TRUE(popups.shown[1].rightPicture);
    EXPECT_TRUE(popups.shown[1].modal);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first); // closed and freed

    // Copying a message does not make it a right-answer message.
    TTDXMessage copy(&problem);
    copy.Assign(right);
    EXPECT_FALSE(copy.IsCorrectMessage);
    EXPECT_EQ(copy.Steps, right.Steps);

    TTDXMessage orphan(nullptr);
    EXPECT_EQ(orphan.Show(true), 0);
}

TEST_F(MessagePopup, UnreadableStepIsReported)
{
    TTDXMessage m(&problem);
    m.Steps = QStringList{QStringLiteral("a"), QStringLiteral("bad"), QStringLiteral("d")};
    TCustomRichView view;
    problem.Log().clear();
    m.RenderSteps(&view);
    const QString text = view.RVData().plainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Alphaone"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Delta"))) << text.toStdString();
    ASSERT_EQ(problem.Log().size(), 1);
    EXPECT_TRUE(problem.Log()[0].endsWith(QStringLiteral("Error showing step <bad>: Class NoSuchControl not found")))
        << problem.Log()[0].toStdString();
}

TEST_F(MessagePopup, DefaultFormShowsTheFragment)
{
    TTDXPopupService::setCurrent(nullptr); // the fixture puts the recording service back
    QString seen;
    int kind = -1;
    ui.answerDialog([&](QDialog& d) {
        auto* form = dynamic_cast<TfrmPopupMsg*>(&d);
        if (form) {
            kind = form->PopupKind();
            seen = form->View()->RVData().plainText();
        }
        return 5;
    });
    EXPECT_EQ(problem.ShowPopupMessage(QStringLiteral("<text>Sorry &amp; more</text>"), true, 0), 5);
    EXPECT_EQ(kind, TfrmPopupMsg::TextPopup);
    EXPECT_EQ(seen, QStringLiteral("Sorry & more"));
    EXPECT_FALSE(problem.OpenPopup()); // a modal popup is freed when it closes

    // A fragment that is not rich text shows an empty popup and raises nothing.
    ui.answerDialog([&](QDialog& d) {
        seen = dynamic_cast<TfrmPopupMsg&>(d).View()->RVData().plainText();
        return 1;
    });
    EXPECT_EQ(problem.ShowPopupMessage(QStringLiteral("<text>unclosed"), true, 0), 1);
    EXPECT_TRUE(seen.isEmpty() || seen == u"unclosed");

    // The standard right-answer popup.
    TTDXPopupService::current().ShowPopupCorrect(nullptr);
    ASSERT_EQ(ui.dialogs().size(), 3u);
    EXPECT_EQ(ui.dialogs()[2].objectName, QStringLiteral("PopupCorrect"));
}

TEST_F(MessagePopup, ARightAnswerWhoseMessageNamesNoStepShowsTheRightAnswerPopup)
{
    struct Row {
        const char* steps;          // of the step's msgcorrect
        QStringList shown;          // the popups a right answer shows
        QString rendered;           // the text of a message popup shown
    };
    const Row rows[] = {
        {"a", {QStringLiteral("message")}, QStringLiteral("Alphaone")},
        {"thnks", {QStringLiteral("correct")}, QString()},
        // The steps that are there are shown; the one that is not is left out (never a page
        // saying to try again).
        {"thnks,a", {QStringLiteral("message")}, QStringLiteral("Alphaone")},
    };
    place(QStringLiteral("f1"))->status = csCorrect;
    for (const Row& r : rows) {
        TTDXMessage* message = problem.CurrentStep()->GetCorrectMessage();
        message->Steps = QString::fromLatin1(r.steps).split(u',');
        popups.shown.clear();
        EXPECT_TRUE(problem.CheckAnswer()) << r.steps;
        QStringList kinds;
        for (const auto& s : popups.shown)
            kinds << s.kind;
        EXPECT_EQ(kinds, r.shown) << r.steps;
        if (!r.rendered.isEmpty() && !popups.shown.empty()) {
            EXPECT_EQ(popups.shown[0].rendered, r.rendered) << r.steps;
            EXPECT_TRUE(popups.shown[0].rightPicture);
        }
    }
    // Shown by itself, a right answer's message naming no step shows the right-answer popup.
    TTDXMessage alone(&problem);
    alone.IsCorrectMessage = true;
    alone.Steps = QStringList{QStringLiteral("thnks")};
    popups.shown.clear();
    alone.Show(true);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].kind, QStringLiteral("correct"));
}

TEST(MessageSteps, EveryMessageShowingNoStepIsNamedOnceInTheLoadLog)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    const QString doc = QStringLiteral(
        "<rir><objects>"
        "<multchoice name=\"m\"><answer correct=\"1\"><rvxml><document><text>A</text></document></rvxml>"
        "<msg><display step=\"gone1\"/></msg></answer><answer><rvxml><document><text>B</text></document></rvxml>"
        "<msg><display step=\"thanks\"/></msg></answer><msgright><display step=\"gone2\"/></msgright>"
        "<defmsg><display step=\"gone3\"/></defmsg></multchoice>"
        "<fillin name=\"fi\" correct=\"0\"><choice value=\"x\"><msg><display step=\"gone4\"/></msg></choice></fillin>"
        "<field name=\"f\"><msgright><display step=\"gone5\"/></msgright><msgwrong><display step=\"gone6\"/></msgwrong>"
        "</field>"
        "<popupstep name=\"p\"><message><display step=\"gone7\"/><display step=\"thanks\"/></message></popupstep>"
        "</objects><windows><window name=\"w\"><step name=\"q\"><rvxml><document><text>Q</text></document></rvxml>"
        "<msgwrong><display step=\"gone8\"/></msgwrong><msgwrong><display step=\"gone9\"/></msgwrong>"
        "<msgfinal><display step=\"gone10\"/></msgfinal><msgcorrect><display step=\"thnks\"/></msgcorrect></step>"
        "<step name=\"thanks\"><rvxml><document><text>Thank you.</text></document></rvxml></step></window></windows>"
        "<layout type=\"topbottom\"><frame window=\"w\"/></layout><controller><display step=\"q\"/></controller></rir>");
    const QStringList expected = {
        QStringLiteral("Object <m> (multchoice), answer 1, msg, display step=\"gone1\": Step with the name gone1 can not be found."),
        QStringLiteral("Object <m> (multchoice), msgright, display step=\"gone2\": Step with the name gone2 can not be found."),
        QStringLiteral("Object <m> (multchoice), defmsg, display step=\"gone3\": Step with the name gone3 can not be found."),
        QStringLiteral("Object <fi> (fillin), choice, msg, display step=\"gone4\": Step with the name gone4 can not be found."),
        QStringLiteral("Object <f> (field), msgright, display step=\"gone5\": Step with the name gone5 can not be found."),
        QStringLiteral("Object <f> (field), msgwrong, display step=\"gone6\": Step with the name gone6 can not be found."),
        QStringLiteral("Object <p> (popupstep), message, display step=\"gone7\": Step with the name gone7 can not be found."),
        QStringLiteral("Step <q>, msgwrong 1, display step=\"gone8\": Step with the name gone8 can not be found."),
        QStringLiteral("Step <q>, msgwrong 2, display step=\"gone9\": Step with the name gone9 can not be found."),
        QStringLiteral("Step <q>, msgfinal, display step=\"gone10\": Step with the name gone10 can not be found."),
        QStringLiteral("Step <q>, msgcorrect, display step=\"thnks\": Step with the name thnks can not be found."),
    };
    TTDXProblem p;
    QWidget panel;
    panel.resize(600, 400);
    for (int load = 0; load < 2; ++load) {
        p.LoadFromBytes(doc.toUtf8());
        p.Display(&panel);
        p.Redisplay(&panel);
        QStringList warnings;
        for (const QString& line : p.LoadLog())
            if (line.contains(QStringLiteral("can not be found")))
                warnings << line.mid(QStringLiteral("[Warning] ").size());
        // Each once per load, in document order (objects first), whatever is shown.
        EXPECT_EQ(warnings, expected) << warnings.join(u'\n').toStdString();
    }
}
