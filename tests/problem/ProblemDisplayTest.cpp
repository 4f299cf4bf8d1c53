// Showing a problem: the display runs to the first step with inputs, NextStep goes on, the
// newline modes join step texts, the states follow, bad steps are reported and skipped, the
// focus goes to the first input, detours replace a step's text, and printing renders the
// shown steps.
#include "DisplayTestSupport.h"

#include "problem/RIRController.h"
#include "problem/RIRDetour.h"
#include "equation/RIREqLabel.h"
#include "platform/richview/ControlDescent.h"
#include "platform/richview/RVControlItemInfo.h"
#include "problem/ErrLabel.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRVariable.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

QString text(const char* t)
{
    return QStringLiteral("<text>%1</text>").arg(QString::fromUtf8(t));
}

QString control(const char* name)
{
    return QStringLiteral("<control br=\"0\">%1</control>").arg(QString::fromUtf8(name));
}

// Runs the queued events, as the event loop would before a paint.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Loads and shows a problem of one window whose steps are `steps`, then runs the queue.
void showLongText(Shown& sh, const QString& steps, const QStringList& script, const QString& objects)
{
    sh.load(problemDoc({{QStringLiteral("w"), steps}}, {QStringLiteral("w")}, script, objects));
    sh.display();
    settle();
}

// The paragraphs of a view: items joined, a new paragraph or line break starting a new entry.
QStringList paragraphs(TCustomRichView* view)
{
    QStringList out;
    const TCustomRVData& d = view->RVData();
    for (int i = 0; i < d.itemCount(); ++i) {
        const TCustomRVItemInfo* item = d.item(i);
        if (i == 0 || !item->continuesLine)
            out << QString();
        out.last() += item->isText() ? item->text : u'[' + item->text + u']';
    }
    return out;
}

} // namespace

TEST(ProblemDisplay, RunsToTheFirstStepWithInputsAndNextStepGoesOn)
{
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("Intro"))
                                                 + step(QStringLiteral("b"), text("Answer:") + control("f"))
                                                 + step(QStringLiteral("c"), text("Done"))}},
                      {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                      QStringLiteral("<field name=\"f\"/>")));
    std::vector<TTDXProblemState> changes;
    s.p.OnChange = [&](TTDXProblem* p) { changes.push_back(p->State()); };
    s.p.Display(&s.panel);
    EXPECT_FALSE(s.p.Initting);
    EXPECT_EQ(s.p.State(), psWaitingInput);
    EXPECT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("b"));
    EXPECT_TRUE(s.p.CurrentStep()->HasInputs);
    EXPECT_EQ(paragraphs(s.view(0)), (QStringList{QStringLiteral("Intro"), QString(), QStringLiteral("Answer:[f]")}));
    ASSERT_EQ(s.p.ObjectManager()->ControlCount(), 1);
    EXPECT_EQ(s.p.GetProgress(), 50);

    s.p.NextStep();
    EXPECT_EQ(s.p.State(), psComplete);
    EXPECT_EQ(s.p.GetProgress(), 100);
    EXPECT_EQ(s.p.ObjectManager()->ControlCount(), 0); // the list is emptied; the control stays in the text
    EXPECT_TRUE(s.text(0).endsWith(QStringLiteral("Done")));
    EXPECT_EQ(changes, (std::vector<TTDXProblemState>{psWaitingInput, psComplete}));
}

TEST(ProblemDisplay, NewlineModesAndTheClearSwitch)
{
    struct Row {
        const char* mode;
        QStringList twoSteps;   // after "a" then "b"
        QStringList intoEmpty;  // "b" alone
    };
    const Row rows[] = {
        {"addblank", {QStringLiteral("one"), QString(), QStringLiteral("two")}, {QStringLiteral("two")}},
        {"nextline", {QStringLiteral("one"), QStringLiteral("two")}, {QStringLiteral("two")}},
        {"sameline", {QStringLiteral("onetwo")}, {QStringLiteral("two")}},
    };
    for (const Row& r : rows) {
        const QString mode = QStringLiteral("newline=\"%1\"").arg(QString::fromUtf8(r.mode));
        Shown s;
        s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("one"))
                                                     + step(QStringLiteral("b"), text("two"), mode)}},
                          {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b")}));
        s.display();
        EXPECT_EQ(paragraphs(s.view(0)), r.twoSteps) << r.mode;
        EXPECT_EQ(s.frame(0)->Mark, r.twoSteps.size() == 3 ? 2 : 1) << r.mode;

        Shown e;
        e.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("b"), text("two"), mode)}}, {QStringLiteral("w")},
                          {QStringLiteral("b")}));
        e.display();
        EXPECT_EQ(paragraphs(e.view(0)), r.intoEmpty) << r.mode;
    }

    // A step with its clear switch empties its frame before its text.
    Shown c;
    c.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("one"))
                                                 + step(QStringLiteral("b"), text("two"), QStringLiteral("clear=\"1\""))}},
                      {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b")}));
    c.display();
    EXPECT_EQ(paragraphs(c.view(0)), QStringList{QStringLiteral("two")});
    EXPECT_EQ(c.frame(0)->Mark, 0);
}

TEST(ProblemDisplay, PauseStatesAndTestItems)
{
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("one"), QStringLiteral("pause=\"1\""))
                                                 + step(QStringLiteral("b"), text("two") + control("f"), QStringLiteral("pause=\"1\""))
                                                 + step(QStringLiteral("c"), text("three"))}},
                      {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                      QStringLiteral("<field name=\"f\"/>")));
    s.display();
    EXPECT_EQ(s.p.State(), psPaused);
    s.p.NextStep();
    EXPECT_EQ(s.p.State(), psWaitingInput);
    s.p.NextStep(); // the inputs are done; the step's pause waits for Continue
    EXPECT_EQ(s.p.State(), psPaused);
    EXPECT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("b"));
    s.p.NextStep();
    EXPECT_EQ(s.p.State(), psComplete);

    // A test item that may not be shown as one shows only a label and does not start.
    Shown t;
    t.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("one"))}}, {QStringLiteral("w")},
                      {QStringLiteral("a")}, QString(), QStringLiteral("topbottom"),
                      QStringLiteral("<meta name=\"notest\" value=\"yes\"/>")));
    t.p.TestMode = true;
    t.display();
    EXPECT_EQ(t.p.State(), psNotStarted);
    ASSERT_TRUE(t.p.NotTestItemLabel());
    EXPECT_EQ(qobject_cast<QLabel*>(t.p.NotTestItemLabel())->text(),
              QStringLiteral("This problem can not be displayed as a test item."));
    EXPECT_EQ(t.p.NotTestItemLabel()->pos(), QPoint(10, 10));
    EXPECT_FALSE(t.frame(0));
    // An unreviewed test item stays waiting for input when its script has run out.
    Shown u;
    u.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("one"))}}, {QStringLiteral("w")},
                      {QStringLiteral("a")}));
    u.p.TestMode = true;
    u.display();
    EXPECT_EQ(u.p.State(), psWaitingInput);
}

TEST(ProblemDisplay, BadStepsAreReportedAndTheRestShows)
{
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"),
                        step(QStringLiteral("a"), text("first")) + step(QStringLiteral("c"), text("third"))},
                       {QStringLiteral("lost"), step(QStringLiteral("x"), text("in no frame"))},
                       {QStringLiteral("bad"), QStringLiteral("<step name=\"b\"><rvxml><document><table rows=\"2\" cols=\"2\">"
                                                              "<row><cell><text>cell</text></cell></row></table>"
                                                              "<break width=\"999\"/></document></rvxml></step>")}},
                      {QStringLiteral("w"), QStringLiteral("bad"), QStringLiteral("nowhere")},
                      {QStringLiteral("a"), QStringLiteral("missing"), QStringLiteral("x"), QStringLiteral("b"),
                       QStringLiteral("c")},
                      QString(), QStringLiteral("splittop")));
    EXPECT_TRUE(s.p.LoadLog().contains(QStringLiteral("[Warning] Window <nowhere> referenced in layout section does not exist.")))
        << s.p.LoadLog().join(u'\n').toStdString();
    s.display();
    // The missing step stops the run at the step before it.
    EXPECT_EQ(s.boxTexts(), QStringList{QStringLiteral("Step with name \"missing\" does not exist")});
    EXPECT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("a"));
    s.p.NextStep();
    EXPECT_EQ(s.p.State(), psComplete);
    EXPECT_EQ(s.boxTexts().value(1), QStringLiteral("Could not find window for step <x>."));
    // The step whose text fails to read shows what it read and says so; the next step shows.
    EXPECT_TRUE(s.text(1).contains(QStringLiteral("!ERROR: "))) << s.text(1).toStdString();
    EXPECT_TRUE(s.text(0).endsWith(QStringLiteral("third")));
    const QStringList log = s.p.Log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("\tCould not find window for step <x>.")));
    EXPECT_TRUE(log[1].contains(QStringLiteral("\tError in the text of step <b>: "))) << log[1].toStdString();
}

// A document without a layout is named once at load. A display stops at the first step it
// leaves without a frame and says so in one box; the steps after it add no box and no line.
TEST(ProblemDisplay, WithoutALayoutOneBoxSaysWhyNoStepShows)
{
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("one")) + step(QStringLiteral("b"), text("two"))
                                                  + step(QStringLiteral("c"), text("three"))}},
                      {}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
               .replace(QStringLiteral("<layout type=\"topbottom\"></layout>"), QString()));
    const QStringList logged = {
        QStringLiteral("[Warning] Layout: none is given (no <layout> element); no window is shown, so no step can be")};
    EXPECT_EQ(s.p.LoadLog(), logged);
    s.display();
    EXPECT_EQ(s.boxTexts(), QStringList{QStringLiteral("Could not find window for step <a>.")});
    EXPECT_EQ(s.p.State(), psComplete);
    EXPECT_TRUE(s.p.StepNotShown());
    // Shown again: the box once more, nothing more in the load log.
    s.p.Redisplay(&s.panel);
    EXPECT_EQ(s.boxTexts().size(), 2);
    EXPECT_EQ(s.p.LoadLog(), logged);
}

TEST(ProblemDisplay, UnshownStepsAreReportedAndNeverCountAsCorrect)
{
    struct Row {
        const char* name;
        QString secondStep; // in window "w2"
        bool framed;        // "w2" has a frame
        int posted;
        const char* error;  // what the host is told, empty for nothing
    };
    const Row rows[] = {
        {"all shown", step(QStringLiteral("b"), text("second")), true, TTDXProblem::ResultCorrect, ""},
        {"no frame", step(QStringLiteral("b"), text("second")), false, TTDXProblem::ResultIncorrect,
         "Could not find window for step <b>."},
        {"unreadable text", QStringLiteral("<step name=\"b\"><rvxml><document><break width=\"999\"/></document></rvxml></step>"),
         true, TTDXProblem::ResultIncorrect, "Error in the text of step <b>: "},
    };
    for (const Row& r : rows) {
        Shown s;
        s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("first"), QStringLiteral("pause=\"1\""))},
                           {QStringLiteral("w2"), r.secondStep}},
                          r.framed ? QStringList{QStringLiteral("w"), QStringLiteral("w2")} : QStringList{QStringLiteral("w")},
                          {QStringLiteral("a"), QStringLiteral("b")}));
        std::vector<int> posted;
        s.p.OnResult = [&posted](TTDXProblem*, int code) {
            posted.push_back(code);
            return true;
        };
        QStringList told;
        s.p.OnStepError = [&told](TTDXProblem*, const QString& t) { told << t; };
        s.display();
        EXPECT_EQ(s.p.State(), psPaused) << r.name;
        s.p.NextStep();
        // The script does not stick: the run completes, but the result is not correct.
        EXPECT_EQ(s.p.State(), psComplete) << r.name;
        EXPECT_EQ(posted, std::vector<int>{r.posted}) << r.name;
        EXPECT_EQ(s.p.StepNotShown(), *r.error != 0) << r.name;
        // The status a host asks for says the same.
        s.p.PostStatus(false);
        EXPECT_EQ(posted.back(), r.posted) << r.name;
        if (*r.error) {
            ASSERT_EQ(told.size(), 1) << r.name;
            EXPECT_TRUE(told[0].startsWith(QString::fromUtf8(r.error))) << told[0].toStdString();
            EXPECT_TRUE(s.p.Log().join(u'\n').contains(QString::fromUtf8(r.error))) << r.name;
            // The host listens, so no message box of the problem's own.
            EXPECT_TRUE(s.boxes.messages().empty()) << r.name;
        } else {
            EXPECT_TRUE(told.isEmpty()) << r.name;
        }
    }
}

TEST(ProblemDisplay, WithoutAPanelStepsStillLoadAndMakeTheirControls)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    FakeInputKind fields;
    const QString doc = problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("one"))
                                                              + step(QStringLiteral("b"), text("Answer:") + control("f"))
                                                              + step(QStringLiteral("c"), text("three"))}},
                                   {}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                   QStringLiteral("<field name=\"f\"/>"));
    for (bool display : {false, true}) {
        TTDXProblem p;
        p.LoadFromBytes(doc.toUtf8());
        if (display)
            EXPECT_TRUE(p.Display(nullptr));
        else
            EXPECT_TRUE(p.NextStep());
        // The step with an input stops the run, as it does on a panel.
        EXPECT_EQ(p.State(), psWaitingInput) << display;
        ASSERT_TRUE(p.CurrentStep()) << display;
        EXPECT_EQ(p.CurrentStep()->Name(), QStringLiteral("b"));
        EXPECT_TRUE(p.CurrentStep()->HasInputs);
        EXPECT_EQ(p.ObjectManager()->ControlCount(), 1);
        auto* view = qobject_cast<TCustomRichView*>(p.CurrentStep()->View());
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->RVData().plainText().startsWith(QStringLiteral("one"))) << display;
        EXPECT_TRUE(view->RVData().plainText().contains(QStringLiteral("Answer:"))) << display;
        p.NextStep();
        EXPECT_EQ(p.State(), psComplete) << display;
        EXPECT_EQ(p.LayoutManager()->FrameCount(), 0);
        EXPECT_TRUE(boxes.messages().empty());
        EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    }

    TTDXProblem framed;
    framed.LoadFromBytes(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("one"))}},
                                    {QStringLiteral("w")}, {QStringLiteral("a")}).toUtf8());
    framed.Display(nullptr);
    EXPECT_FALSE(framed.LayoutManager()->GetFrame(0)->Panel());
    EXPECT_EQ(framed.State(), psComplete);
    EXPECT_FALSE(framed.StepNotShown());
}

TEST(ProblemDisplay, FocusGoesToTheLeftmostInputOfTheTopLine)
{
    // a and b side by side on the first line, c further left on a lower line.
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("s"), QStringLiteral("<text>x</text>") + control("a")
                                                                          + QStringLiteral("<text br=\"0\">y</text>")
                                                                          + control("b") + QStringLiteral("<control>c</control>"))}},
                      {QStringLiteral("w")}, {QStringLiteral("s")},
                      QStringLiteral("<field name=\"a\"/><field name=\"b\"/><field name=\"c\"/>")));
    QLabel marker(&s.panel);
    marker.resize(8, 10);
    s.p.InputMarker = &marker;
    s.display();
    QCoreApplication::processEvents();
    TTDXObjectManager* om = s.p.ObjectManager();
    ASSERT_EQ(om->ControlCount(), 3);
    QWidget* a = om->GetControlInfo(0)->Control;
    QWidget* c = om->GetControlInfo(2)->Control;
    ASSERT_LT(c->mapToGlobal(QPoint()).x(), a->mapToGlobal(QPoint()).x());
    s.panel.activateWindow();
    QApplication::setActiveWindow(&s.panel);
    s.p.FocusFirstInput();
    EXPECT_TRUE(a->hasFocus());
    EXPECT_EQ(s.frame(0)->BorderColor(), s.p.ActiveBorderColor);

    // The marker stands left of the frame, centred on the control's hint offset.
    s.p.UpdateFrameHighlight();
    EXPECT_TRUE(marker.isVisible());
    EXPECT_EQ(marker.x(), s.frame(0)->x() - 6);
    EXPECT_EQ(marker.y(), a->mapTo(&s.panel, QPoint(0, a->height() / 2)).y() - marker.height() / 2);

    // The next input after a is b, after c it wraps to a.
    s.p.FocusNextInput(a);
    EXPECT_TRUE(om->GetControlInfo(1)->Control->hasFocus());
    EXPECT_EQ(om->NextInputControl(om->GetControlInfo(2)), om->GetControlInfo(0));

    // The first input that still waits for an answer has the keyboard: a answered, then b.
    QWidget* b = om->GetControlInfo(1)->Control;
    QTest::keyClicks(a, QStringLiteral("5"));
    s.p.FocusFirstInput();
    EXPECT_TRUE(b->hasFocus());
    QTest::keyClicks(b, QStringLiteral("6"));
    s.p.FocusFirstInput();
    EXPECT_TRUE(c->hasFocus());
    // Every input answered: the top-left one.
    QTest::keyClicks(c, QStringLiteral("7"));
    s.p.FocusFirstInput();
    EXPECT_TRUE(a->hasFocus());

    // Without a marker nothing fails; out of waiting the marker hides.
    s.p.NextStep();
    EXPECT_FALSE(marker.isVisible());
    s.p.InputMarker = nullptr;
    s.p.PlaceArrowMarker();
}

TEST(ProblemDisplay, GuidedDetourReplacesTheStepsText)
{
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("before"))
                                                 + QStringLiteral("<step name=\"b\"><rvxml><document><text>hard</text><control>g</control></document></rvxml>"
                                                                  "<detour><step name=\"d1\"/><step name=\"d2\"/></detour></step>")
                                                 + step(QStringLiteral("d1"), text("easy one"))
                                                 + step(QStringLiteral("d2"), text("easy two") + control("f"))
                                                 + step(QStringLiteral("c"), text("after"))}},
                      {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                      QStringLiteral("<field name=\"f\"/><field name=\"g\"/>"), QStringLiteral("topbottom"),
                      QStringLiteral("<meta name=\"problemtype\" value=\"guided\"/>")));
    s.display();
    EXPECT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("b"));
    // Asked for help on b: its text goes, the detour's steps come in its place.
    EXPECT_TRUE(s.p.StartDetour(QStringLiteral("b")));
    EXPECT_TRUE(s.p.FindStep(QStringLiteral("b"))->DetourTaken);
    EXPECT_EQ(s.p.State(), psWaitingInput);
    EXPECT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("d2"));
    const QStringList paras = paragraphs(s.view(0));
    EXPECT_FALSE(paras.join(u'|').contains(QStringLiteral("hard")));
    EXPECT_TRUE(paras.contains(QStringLiteral("easy one")));
    EXPECT_TRUE(paras.contains(QStringLiteral("easy two[f]")));

    // Printing walks the script into the detour: b is rendered as its detour steps.
    TCustomRichView printed;
    printed.setStyle(s.p.StyleSheet());
    s.p.RenderAllSteps({&printed});
    const QString all = printed.RVData().plainText();
    EXPECT_TRUE(all.contains(QStringLiteral("easy two")));
    EXPECT_FALSE(all.contains(QStringLiteral("hard")));
}

TEST(ProblemDisplay, RedisplayShowsTheSameStepsAgain)
{
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("one"))
                                                 + step(QStringLiteral("b"), text("two") + control("f"))
                                                 + step(QStringLiteral("c"), text("three") + control("g"))}},
                      {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                      QStringLiteral("<field name=\"f\"/><field name=\"g\"/>")));
    s.p.HomeworkMode = true;
    s.display();
    s.p.NextStep();
    EXPECT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("c"));
    s.p.Tries = 2;
    QWidget other;
    other.resize(500, 300);
    other.show();
    s.p.Redisplay(&other);
    EXPECT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("c"));
    EXPECT_EQ(s.p.Tries, 2);
    EXPECT_EQ(s.frame(0)->parentWidget(), &other);
    EXPECT_EQ(paragraphs(s.view(0)).join(u'|'), QStringLiteral("one||two[f]||three[g]"));
}

namespace {

// Forty values in ten steps of four, shown in a panel too small for them.
void showFortyValues(Shown& sh)
{
    QString objects, steps;
    QStringList script;
    for (int i = 0; i < 40; ++i)
        objects += QStringLiteral("<var name=\"v%1\" type=\"int\"><constraint><limits><limit type=\"ge\">%2</limit>"
                                  "<limit type=\"le\">%2</limit></limits></constraint></var>")
                       .arg(i)
                       .arg(i * 37);
    for (int s = 0; s < 10; ++s) {
        QString body = QStringLiteral("<text>Step %1 shows</text>").arg(s);
        for (int k = 0; k < 4; ++k)
            body += QStringLiteral("<text br=\"0\"> </text><control br=\"0\">v%1</control>").arg(4 * s + k);
        steps += step(QStringLiteral("s%1").arg(s), body);
        script << QStringLiteral("s%1").arg(s);
    }
    showLongText(sh, steps, script, objects);
}

} // namespace

TEST(ProblemDisplay, ValuesOutOfSightShowWhenScrolledInAndLookTheSame)
{
    // A long text of values: those out of sight wait unshown until a scroll brings them in.
    // At every scroll the panel looks as it does with every value placed, and so does the
    // picture of the whole text.
    Shown sh(QSize(300, 120));
    showFortyValues(sh);
    TCustomRichView* v = sh.view(0);
    ASSERT_EQ(sh.p.ObjectManager()->ControlCount(), 40);
    const auto shownValues = [&] {
        int shown = 0;
        for (int i = 0; i < 40; ++i)
            if (QWidget* c = sh.p.ObjectManager()->GetControlInfo(i)->Control)
                shown += c->isVisible();
        return shown;
    };
    EXPECT_GT(shownValues(), 0);
    EXPECT_LT(shownValues(), 40);
    EXPECT_TRUE(v->controlsWaitForSight());
    const int end = v->verticalScrollBar()->maximum();
    ASSERT_GT(end, 200);
    const std::vector<int> positions{0, 50, 130, end / 2, end, 20};
    std::vector<QImage> seen, whole;
    for (const int pos : positions) {
        v->setVScrollPos(pos);
        settle();
        seen.push_back(sh.panel.grab().toImage());
        whole.push_back(v->renderToImage());
    }
    EXPECT_LT(shownValues(), 40);
    // Every value placed, the same scrolls show the same pictures.
    v->placeAllControls();
    settle();
    EXPECT_EQ(shownValues(), 40);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        v->setVScrollPos(positions[i]);
        settle();
        EXPECT_EQ(sh.panel.grab().toImage(), seen[i]) << "at " << positions[i];
        EXPECT_EQ(v->renderToImage(), whole[i]) << "at " << positions[i];
    }
}

TEST(ProblemDisplay, AViewMadeTallerOrShorterShowsTheValuesThenInSight)
{
    // Made taller, shorter and taller again where it stands in the text, the view shows what
    // it shows with every value placed.
    Shown sh(QSize(300, 120));
    showFortyValues(sh);
    TCustomRichView* v = sh.view(0);
    const QSize start = v->size();
    const auto resized = [&] {
        v->resize(start);
        v->setVScrollPos(50);
        settle();
        std::vector<QImage> seen;
        for (const int grow : {150, -40, 60, 400}) {
            v->resize(start.width(), start.height() + grow);
            settle();
            seen.push_back(v->grab().toImage());
        }
        return seen;
    };
    const std::vector<QImage> waiting = resized();
    v->placeAllControls();
    settle();
    const std::vector<QImage> placed = resized();
    ASSERT_EQ(waiting.size(), placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(waiting[i], placed[i]) << "resize " << i;
}

TEST(ProblemDisplay, ValuesWaitingToBeMadeShowAsTheirLabelsWould)
{
    // The values of a long text are made when first needed: until then each is a record
    // without a control and an item holding the size, baseline and text its label will have
    // (in its item's style). Made, by a scroll, by printing or by code, each label shows the
    // value drawn, joins its record and stands where its item was laid out. A value that
    // cannot be shown is made at once, as its error label; after Start Over the values shown
    // are those of the new draw.
    QString objects, steps;
    QStringList script;
    // A whole number, a negative one, a real with two decimals, a grouped number and a text.
    const auto limits = [](int lo, int hi) {
        return QStringLiteral("<constraint><limits><limit type=\"ge\">%1</limit><limit type=\"le\">%2</limit></limits>"
                              "</constraint>")
            .arg(lo)
            .arg(hi);
    };
    const QStringList values{
        QStringLiteral("type=\"int\">") + limits(7, 7),
        QStringLiteral("type=\"int\">") + limits(-12, -12),
        QStringLiteral("type=\"real\" format=\"#.##\">") + limits(0, 100),
        QStringLiteral("type=\"int\" format=\"#,###\">") + limits(1000, 999999),
        QStringLiteral("type=\"text\"><constraint><incl><expr>\"red\"</expr><expr>\"green\"</expr></incl></constraint>"),
    };
    for (int i = 0; i < values.size(); ++i)
        objects += QStringLiteral("<var name=\"c%1\" %2</var>").arg(i).arg(values[i]);
    objects += QStringLiteral("<var name=\"r\" type=\"int\"><constraint><limits><limit type=\"ge\">1</limit>"
                              "<limit type=\"le\">1000000</limit></limits></constraint></var>");
    for (int s = 0; s < 12; ++s) {
        QString body = QStringLiteral("<text>Step %1 shows</text>").arg(s);
        for (int k = 0; k < values.size(); ++k)
            body += QStringLiteral("<text br=\"0\"> </text><control br=\"0\"%1>c%2</control>")
                        .arg(k % 2 ? QStringLiteral(" textstyle=\"Bold\"") : QString())
                        .arg(k);
        body += QStringLiteral("<text br=\"0\"> and </text><control br=\"0\">r</control>");
        if (s == 11)
            body += QStringLiteral("<text br=\"0\"> </text><control br=\"0\">r.nosuch</control>");
        steps += step(QStringLiteral("s%1").arg(s), body);
        script << QStringLiteral("s%1").arg(s);
    }
    Shown sh(QSize(300, 120));
    showLongText(sh, steps, script, objects);
    TTDXObjectManager& om = *sh.p.ObjectManager();
    TCustomRichView* v = sh.view(0);
    const auto valueItems = [&] {
        std::vector<TRVControlItemInfo*> items;
        for (int i = 0; i < v->RVData().itemCount(); ++i)
            if (auto* ci = v->RVData().item(i)->asControl())
                items.push_back(ci);
        return items;
    };
    const auto shownText = [&](const TRVControlItemInfo& item) {
        const QString name = item.text;
        TTDXNamedObject* object = om.FindObject(name);
        QString text;
        if (object)
            object->GetPropertyText(QString(), text);
        return text;
    };
    std::vector<TRVControlItemInfo*> items = valueItems();
    ASSERT_EQ(items.size(), 12u * 6 + 1);
    int waiting = 0;
    for (TRVControlItemInfo* item : items)
        waiting += item->controlWaitsToBeMade();
    EXPECT_GT(waiting, 40) << "the values out of sight wait";
    int records = 0;
    for (int i = 0; i < om.ControlCount(); ++i)
        records += om.GetControlInfo(i)->Control.isNull();
    EXPECT_EQ(records, waiting) << "each waits in its record";

    // The error label is there at once.
    TRVControlItemInfo* bad = items.back();
    EXPECT_FALSE(bad->controlWaitsToBeMade());
    auto* error = qobject_cast<TErrLabel*>(bad->madeControl());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("!ERROR")));

    // Scrolled to the end, the values brought in are made where they were laid out, showing
    // their values in their items' fonts.
    v->setVScrollPos(v->verticalScrollBar()->maximum());
    settle();
    std::vector<RVPlacedControl> placed;
    collectControls(*v->layout(), QPoint(v->settings().leftMargin - v->hScrollPos(), v->settings().topMargin - v->vScrollPos()),
                    placed);
    int madeByScroll = 0;
    for (const RVPlacedControl& pc : placed) {
        if (!pc.rect.intersects(v->viewport()->rect()) || pc.item == bad)
            continue;
        ASSERT_FALSE(pc.item->controlWaitsToBeMade());
        auto* label = qobject_cast<TTDXEqLabel*>(pc.item->madeControl());
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->geometry(), pc.rect);
        EXPECT_EQ(label->EqFont(), sh.p.StyleSheet()->textStyle(pc.item->textStyleNo()).logicalFont());
        ++madeByScroll;
    }
    EXPECT_GT(madeByScroll, 3);
    const QImage atEnd = sh.panel.grab().toImage();

    // Every other value made by code: the size and baseline promised are the label's, which
    // shows the value and is found by its record.
    for (TRVControlItemInfo* item : valueItems()) {
        if (!item->controlWaitsToBeMade())
            continue;
        const QSize promised = item->controlMaker()->size();
        const std::optional<int> descent = item->controlMaker()->descent();
        auto* label = qobject_cast<TTDXEqLabel*>(item->control());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->size(), promised) << qPrintable(item->text);
        EXPECT_EQ(label->descent(), descent) << qPrintable(item->text);
        EXPECT_EQ(label->Text(), shownText(*item)) << qPrintable(item->text);
        EXPECT_FALSE(label->isEnabled());
        TTDXControlInfo* record = om.FindControlInfo(label);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->NamedObject, om.FindObject(item->text));
    }
    // Placed now, the view looks as before.
    v->placeAllControls();
    settle();
    EXPECT_EQ(sh.panel.grab().toImage(), atEnd);

    // Printed, every value shows.
    TCustomRichView printed;
    printed.setStyle(sh.p.StyleSheet());
    printed.resize(300, 400);
    sh.p.RenderAllSteps({&printed});
    printed.format();
    const QImage page = printed.renderToImage();
    std::vector<RVPlacedControl> onPage;
    collectControls(*printed.layout(), QPoint(printed.settings().leftMargin, printed.settings().topMargin), onPage);
    int printedValues = 0;
    for (const RVPlacedControl& pc : onPage) {
        if (pc.item->text != QStringLiteral("c2"))
            continue;
        auto* label = qobject_cast<TTDXEqLabel*>(pc.item->madeControl());
        ASSERT_NE(label, nullptr) << "drawn on the page, the value was made";
        EXPECT_EQ(label->Text(), shownText(*pc.item));
        int inked = 0;
        for (int y = pc.rect.top(); y <= pc.rect.bottom(); ++y)
            for (int x = pc.rect.left(); x <= pc.rect.right(); ++x)
                inked += qGray(page.pixel(x, y)) < 128;
        EXPECT_GT(inked, 10) << "the value is drawn on the page";
        ++printedValues;
    }
    EXPECT_EQ(printedValues, 12);

    // Start Over: the records go with the old text, and the values shown are the new draw's.
    sh.p.Clear();
    settle();
    v = sh.view(0);
    v->setVScrollPos(v->verticalScrollBar()->maximum());
    settle();
    int checked = 0;
    for (TRVControlItemInfo* item : valueItems()) {
        if (item->text != QStringLiteral("r"))
            continue;
        auto* label = qobject_cast<TTDXEqLabel*>(item->control());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Text(), shownText(*item));
        ++checked;
    }
    EXPECT_EQ(checked, 12);
}

TEST(ProblemDisplay, AnyVariableWithConstraintsMakesTheProblemAlgorithmic)
{
    struct Row {
        const char* objects;
        bool algorithmic;
    };
    const Row rows[] = {
        {"", false},
        {R"(<field name="f"/><var name="s" type="text"><constraint><incl><expr>"x"</expr></incl></constraint></var>)", false},
        {R"(<field name="f"/><var name="s" type="text"><constraint><incl><expr>"x"</expr></incl></constraint></var>)"
         R"(<var name="n" type="int"><constraint><limits><limit type="ge">1</limit><limit type="le">9</limit></limits></constraint></var>)",
         true},
        {R"(<var name="n" type="int"><constraint><limits><limit type="ge">1</limit><limit type="le">9</limit></limits></constraint></var>)"
         R"(<field name="f"/>)",
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.objects);
        Shown s;
        s.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), text("Intro"))}}, {QStringLiteral("w")},
                          {QStringLiteral("a")}, QString::fromUtf8(r.objects)));
        s.p.IsAlgorithmic = !r.algorithmic;
        s.p.Display(&s.panel);
        EXPECT_EQ(s.p.IsAlgorithmic, r.algorithmic);
    }
}

// A frame whose text is taller than it lays the text out at its width, and once more at the
// width its scroll bar leaves, not a third time: a table at the document's cells costs its
// cells at every layout. A text that fits is laid out as often as ever.
TEST(ProblemDisplay, AFrameLaysItsTextOutOnceMoreWhenItsScrollBarComes)
{
    const auto layoutsShowing = [](const QString& body, bool bar) {
        Shown sh(QSize(500, 300));
        sh.load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("a"), body)}}, {QStringLiteral("w")},
                           {QStringLiteral("a")}, QString(), QStringLiteral("full")));
        sh.display();
        settle();
        TCustomRichView* v = sh.view(0);
        EXPECT_EQ(v->verticalScrollBar()->isVisible(), bar) << body.toStdString();
        return v->layouts();
    };
    const int fits = layoutsShowing(QStringLiteral("<text>one line</text>"), false);
    const int tall = layoutsShowing(QStringLiteral("<table rows=\"600\" cols=\"50\"/>"), true);
    EXPECT_EQ(tall, fits + 1);
}
