// The problem panel: opening a file, the error page and its Try Again, the update guards,
// the switches that reach new problems, links and host events.
#include "AssignmentSupport.h"

#include "platform/Exception.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace rir;
using namespace rirtest;

// Opening with true as the third argument puts the panel and the loaded problem in homework mode.
// A good load tells the host exactly once and leaves no error page.
TEST(ProblemPanel, OpensAProblemFileAndTellsTheHost)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QTemporaryDir dir;
    TTDXProblemPanelBase panel;
    panel.show();
    int loaded = 0;
    // Counts how often the host hears of a load, so one good open must give exactly 1.
    panel.OnProblemLoadedCallback = [&](TTDXProblemPanelBase*) { ++loaded; };
    panel.OpenFile(writeFile(dir, "p.xml", problemXml("Shown text")), false, true);
    ASSERT_NE(panel.Problem(), nullptr);
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(panel.HomeworkMode);
    EXPECT_TRUE(panel.Problem()->HomeworkMode);
    // Try Again exists only on the error page, so a good load leaves none.
    EXPECT_EQ(panel.TryAgainButton(), nullptr);
    // The problem's single text step has nothing to answer, so the run reaches its end as soon as
    // it opens.
    EXPECT_EQ(panel.Problem()->State(), psComplete);
    // The problem got the panel's style sheet.
    EXPECT_EQ(panel.Problem()->StyleSheet()->textStyles[0].fontName, QStringLiteral("Times New Roman"));
}

// Tries three unreadable inputs: text that is not XML, an HTML error page and an empty file. Each
// must leave no problem and show the error page, with one label and a Try Again button at (10,
// 100). The host is still told of the load.
TEST(ProblemPanel, ABrokenFileShowsTheErrorPageAndTryAgainReloadsAfterTheClick)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QTemporaryDir dir;
    for (const QByteArray& bad : {QByteArray("not xml at all"), QByteArray("<html><body>500</body></html>"),
                                  QByteArray()}) {
        // A fresh panel for each input keeps one pass's counters and error page out of the next.
        TTDXProblemPanelBase panel;
        panel.resize(637, 400);
        panel.show();
        int loaded = 0, reloads = 0;
        bool inClick = false;
        panel.OnProblemLoadedCallback = [&](TTDXProblemPanelBase*) { ++loaded; };
        // The reload must not run inside the button's own press-to-click sequence; inClick is true
        // only between pressed and clicked, set by the connections below.
        panel.OnReloadCallback = [&](TTDXProblemPanelBase*) {
            EXPECT_FALSE(inClick);
            ++reloads;
        };
        panel.OpenFile(writeFile(dir, "bad.xml", bad), false, false);
        EXPECT_EQ(panel.Problem(), nullptr) << bad.constData();
        ASSERT_NE(panel.TryAgainButton(), nullptr);
        EXPECT_EQ(panel.TryAgainButton()->text(), QStringLiteral("Try Again"));
        EXPECT_EQ(panel.TryAgainButton()->pos(), QPoint(10, 100));
        const auto labels = panel.findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_TRUE(labels[0]->text().startsWith(QStringLiteral("An error occurred while loading this exercise.")));
        EXPECT_EQ(loaded, 1); // the host still hears of the load
        QObject::connect(panel.TryAgainButton(), &QPushButton::pressed, [&] { inClick = true; });
        QObject::connect(panel.TryAgainButton(), &QPushButton::clicked, [&] { inClick = false; });
        inClick = false;
        QTest::mouseClick(panel.TryAgainButton(), Qt::LeftButton);
        // Still zero right after the click: Try Again posts the reload instead of calling it, and
        // processPosted delivers it once the click has finished.
        EXPECT_EQ(reloads, 0);
        processPosted();
        EXPECT_EQ(reloads, 1);
        EXPECT_TRUE(boxes.messages().empty()); // the exception's text is not shown
    }
}

// A good open after a failed one creates the problem the failure left missing and removes the
// error page's button.
TEST(ProblemPanel, AGoodFileAfterAFailedOneMakesANewProblem)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QTemporaryDir dir;
    TTDXProblemPanelBase panel;
    panel.OpenFile(writeFile(dir, "bad.xml", "<rir"), false, false);
    ASSERT_EQ(panel.Problem(), nullptr);
    panel.OpenFile(writeFile(dir, "good.xml", problemXml()), false, false);
    ASSERT_NE(panel.Problem(), nullptr);
    EXPECT_EQ(panel.TryAgainButton(), nullptr);
}

TEST(ProblemPanel, UpdatesRunOnceAfterConstructionAndNotWhileLoading)
{
    // UpdateSidePanels throws here, so the test sees how UpdateAll reports a failure in one of its
    // steps.
    struct Counting : TTDXProblemPanelBase {
        int refreshes = 0;
        void RefreshButtons() override { ++refreshes; }
        void UpdateSidePanels() override { throw Exception(QStringLiteral("side panel broke")); }
    };
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    Counting panel;
    // The base constructor's final update reaches only the base's empty slots.
    EXPECT_EQ(panel.UpdateCount(), 1);
    // RefreshButtons runs once. The side-panel exception becomes one error box whose text is the
    // fixed heading, CRLF, then the exception's message, and it does not leave UpdateAll.
    panel.UpdateAll();
    EXPECT_EQ(panel.refreshes, 1);
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text,
              QStringLiteral("The following error occurred during the update process.\r\nside panel broke"));
    EXPECT_EQ(boxes.messages()[0].type, ui::MessageType::Error);
    // While Printing is set UpdateAll does nothing, so the counter stays at 1.
    panel.Printing = true;
    panel.UpdateAll();
    EXPECT_EQ(panel.refreshes, 1);
}

TEST(ProblemPanel, SwitchesReachTheCurrentAndNewProblems)
{
    // A panel made without a file already holds a problem, so each switch can be checked on it and
    // on a problem CreateProblem builds afterwards.
    TTDXProblemPanelBase panel;
    ASSERT_NE(panel.Problem(), nullptr);
    const QString ownServer = panel.Problem()->Pondrel;
    // An empty server address leaves the problem's own one in place.
    panel.SetPondrel(QString());
    EXPECT_EQ(panel.Problem()->Pondrel, ownServer);
    panel.SetSICommaDecimal(true);
    panel.SetSICommaFormatting(true);
    EXPECT_TRUE(panel.Problem()->SICommaFormatting);
    // With both comma switches turned on, the problem shows formatting on and decimal off; the new
    // problem below keeps the same pair.
    EXPECT_FALSE(panel.Problem()->SICommaDecimal);
    panel.SetPondrel(QStringLiteral("http://math.example/x"));
    panel.SetRandomInitialValues(false);
    panel.SetPreviewTestItem(true);
    // CreateProblem hands over ownership, and the new problem takes each switch the panel holds at
    // that moment.
    const std::unique_ptr<TTDXProblem> fresh = panel.CreateProblem();
    EXPECT_TRUE(fresh->SICommaFormatting);
    EXPECT_FALSE(fresh->SICommaDecimal);
    EXPECT_EQ(fresh->Pondrel, QStringLiteral("http://math.example/x"));
    EXPECT_FALSE(fresh->RandomInitialValues);
    EXPECT_TRUE(fresh->PreviewTestItem);
}

TEST(ProblemPanel, LinksGoToTheHostOrAnInformationBox)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    TTDXProblemPanelBase panel;
    // With no OnLinkClickedCallback, a link becomes an information box: External link, the name in
    // quotes, requested, CRLF, then the link text.
    panel.FireLinkClicked(QStringLiteral("glossary"), QStringLiteral("slope"));
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("External link \"glossary\" requested\r\nslope"));
    EXPECT_EQ(boxes.messages()[0].type, ui::MessageType::Information);
    QStringList seen;
    panel.OnLinkClickedCallback = [&](TTDXProblemPanelBase*, const QString& n, const QString& t) { seen << n << t; };
    panel.FireLinkClicked(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Once the host callback is set, the name and text go to it and no further box appears, so the
    // count stays at 1.
    EXPECT_EQ(boxes.messages().size(), 1u);
}

// Caption prefers Title, then IdAlias, then the number in Id; the hint prefers FullTitle, then
// IdAlias. With Points 2, a LastCorrect of 2.0 is full credit, 1.0 partial and 0 a zero score.
TEST(ProblemPanel, ExerciseInfoCaptionsAndScores)
{
    TTDXExerciseInfo e;
    e.Id = 7;
    EXPECT_EQ(e.GetCaption(), QStringLiteral("7"));
    e.IdAlias = QStringLiteral("1.2");
    EXPECT_EQ(e.GetCaption(), QStringLiteral("1.2"));
    EXPECT_EQ(e.GetHintText(), QStringLiteral("1.2"));
    e.Title = QStringLiteral("Slopes");
    e.FullTitle = QStringLiteral("Slopes of lines");
    EXPECT_EQ(e.GetCaption(), QStringLiteral("Slopes"));
    EXPECT_EQ(e.GetHintText(), QStringLiteral("Slopes of lines"));
    EXPECT_TRUE(e.IsNotTried());
    e.Points = 2;
    e.LastCorrect = 2.0;
    EXPECT_TRUE(e.IsFullCredit());
    e.LastCorrect = 1.0;
    EXPECT_TRUE(e.IsPartialCredit());
    e.LastCorrect = 0;
    EXPECT_TRUE(e.IsZeroScore());
    // Without an item list GetItem builds an entry whose Id is the index plus one, so index 4
    // gives 5.
    TTDXProblemPanelBase panel;
    EXPECT_EQ(panel.GetItem(4).Id, 5); // without a list
}

// The error page is the child named errorPage. It covers the panel's whole rect and follows each
// resize, here from 637 by 400 to 900 by 500.
TEST(ProblemPanel, ErrorPageFillsTheDisplayPanelAsItsSizeChanges)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QTemporaryDir dir;
    TTDXProblemPanelBase panel;
    panel.resize(637, 400);
    panel.show();
    panel.OpenFile(writeFile(dir, "bad.xml", "<rir"), false, false);
    auto* page = panel.findChild<QWidget*>(QStringLiteral("errorPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->geometry(), panel.rect());
    panel.resize(900, 500);
    EXPECT_EQ(page->size(), QSize(900, 500));
    // Setting RIR_SHOT to a file path saves a picture of the error page there; without it nothing
    // is written.
    if (qEnvironmentVariableIsSet("RIR_SHOT"))
        panel.grab().save(qEnvironmentVariable("RIR_SHOT"));
}

// In homework mode the panel's destructor removes the ContentFile of each item package, and must
// pass over the null entry.
TEST(ProblemPanel, DestroyingAHomeworkPanelDeletesEveryItemPackageFile)
{
    QTemporaryDir dir;
    QStringList files;
    {
        TTDXProblemPanelBase panel;
        panel.HomeworkMode = true;
        for (int i = 0; i < 3; ++i) {
            files << writeFile(dir, QStringLiteral("item%1.zip").arg(i), "package");
            panel.ItemPackages.push_back(std::make_unique<TTDXProblemInfo>());
            panel.ItemPackages.back()->ContentFile = files.last();
        }
        panel.ItemPackages.push_back(nullptr); // an item never opened
        for (const QString& f : files)
            EXPECT_TRUE(QFile::exists(f));
    }
    for (const QString& f : files)
        EXPECT_FALSE(QFile::exists(f)) << qPrintable(f);
}

namespace {

// An answer field that notes whether the problem knew Check Answer was running when it was
// checked, and raises when its response is "raise".
class WatchingField : public FakeField {
public:
    using FakeField::FakeField;
    // One entry per check: the value of CheckRunning at the moment this field was checked.
    std::vector<bool> running;
    TTDXCheckStatus CheckAnswer(TTDXControlInfo& info) override
    {
        // Recorded before raising, so a check that throws still leaves its entry.
        running.push_back(Problem()->CheckRunning);
        if (response == QStringLiteral("raise"))
            throw Exception(QStringLiteral("check failed"));
        return FakeField::CheckAnswer(info);
    }
};

} // namespace

// The field element is pointed at WatchingField for this test only. The scope guard puts the saved
// kind back even when an ASSERT ends the test early.
TEST(ProblemPanel, TheProblemKnowsWhileCheckAnswerRunsAlsoWhenItRaises)
{
    const TTDXObjectKind saved = *TTDXObjectKinds::instance().findByElement(QStringLiteral("field"));
    TTDXObjectKinds::instance().registerKind<WatchingField>(QStringLiteral("field"));
    const auto restore = qScopeGuard([&] { TTDXObjectKinds::instance().restore(saved); });
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QTemporaryDir dir;
    TTDXProblemPanelBase panel;
    panel.show();
    panel.OpenFile(writeFile(dir, "p.xml", fieldProblemXml(QStringLiteral("Type 2:"))), false, false);
    ASSERT_NE(panel.Problem(), nullptr);
    auto* f = dynamic_cast<WatchingField*>(panel.Problem()->FindObject(QStringLiteral("f")));
    ASSERT_TRUE(f);
    // The raising check comes first, then the right answer 2 for the prompt, so the problem can
    // still finish after a failed check.
    for (const char* response : {"raise", "2"}) {
        SCOPED_TRACE(response);
        f->response = QString::fromLatin1(response);
        f->running.clear();
        // A check that raises grades nothing: the student is told so, and the check ends.
        const qsizetype boxesBefore = boxes.messageTexts().size();
        EXPECT_NO_THROW(panel.CheckAnswer());
        EXPECT_EQ(boxes.messageTexts().size() - boxesBefore, f->response == QStringLiteral("raise") ? 1 : 0);
        // Exactly one check per CheckAnswer, made while CheckRunning was true, and the flag is
        // false again afterwards in both passes.
        EXPECT_EQ(f->running, std::vector<bool>{true});
        EXPECT_FALSE(panel.Problem()->CheckRunning);
    }
    // The correct answer on the second pass ends the run.
    EXPECT_EQ(panel.Problem()->State(), psComplete);
}
