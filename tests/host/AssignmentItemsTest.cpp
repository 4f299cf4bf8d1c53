// Tests, homework and lists item by item: one problem kept per item, the moves between items
// with the store and completion questions, the hand-in confirmation and summary, checking
// and new versions.
#include "AssignmentSupport.h"
#include "RawServer.h"
#include "ZipMaker.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace rir;
using namespace rirtest;

namespace {

const QByteArray threeQuestions = R"(<testresults><ex id="1"/><ex id="2"/><ex id="3"/></testresults>)";

size_t itemFetches(const AssignmentFixture& f)
{
    size_t n = 0;
    for (const auto& r : f.site.server.requests())
        n += r.path == "/item";
    return n;
}

} // namespace

TEST(AssignmentItems, TestItemsAreLoadedOnceAndKeptWithTheirAnswers)
{
    AssignmentFixture f;
    f.open(threeQuestions);
    TTDXProblem* first = f.panel().Problem();
    ASSERT_NE(first, nullptr);
    f.answer(QStringLiteral("2"));
    f.panel().NextQuestion();
    EXPECT_EQ(f.panel().CurrentIndex, 1);
    EXPECT_NE(f.panel().Problem(), first);
    ASSERT_EQ(f.posts().size(), 1u); // the first question was stored
    EXPECT_EQ(param(f.posts()[0].body, QStringLiteral("item")), QStringLiteral("1"));
    f.panel().PreviousQuestion();
    EXPECT_EQ(f.panel().Problem(), first);
    EXPECT_EQ(field(*first, "f")->response, QStringLiteral("2"));
    EXPECT_EQ(itemFetches(f), 2u);
    // Going to a question by its number, and the ends of the list.
    f.panel().GoToItem(3);
    EXPECT_EQ(f.panel().CurrentIndex, 2);
    f.panel().NextQuestion();
    EXPECT_EQ(f.panel().CurrentIndex, 2);
    f.panel().ShowTestItemAt(99);
    EXPECT_EQ(f.panel().CurrentIndex, 2);
    f.panel().ShowTestItemAt(0);
    EXPECT_EQ(f.panel().Problem(), first);
    EXPECT_EQ(itemFetches(f), 3u);
}

TEST(AssignmentItems, LeavingAPartlyAnsweredQuestionAsksFirst)
{
    AssignmentFixture f;
    f.form.GetExerciseURL = f.site.url("/two"); // questions with two inputs
    f.open(threeQuestions);
    TTDXProblem* p = f.panel().Problem();
    ASSERT_NE(p, nullptr);
    // Nothing answered: nothing is asked.
    EXPECT_TRUE(f.panel().CheckProblemComplete(true, false));
    EXPECT_TRUE(f.boxes.messages().empty());
    // Partly answered: Yes keeps the student on the question and nothing is posted.
    f.answer(QStringLiteral("7"));
    f.boxes.answer(ui::ResultYes);
    f.panel().NextQuestion();
    EXPECT_EQ(f.panel().CurrentIndex, 0);
    EXPECT_TRUE(f.posts().empty());
    EXPECT_EQ(f.boxes.messages().back().text,
              QStringLiteral("You have not completed all parts of this exercise.\r\n\r\nDo you want to complete this "
                             "exercise now?"));
    f.boxes.answer(ui::ResultNo);
    f.panel().NextQuestion();
    EXPECT_EQ(f.panel().CurrentIndex, 1);
    EXPECT_EQ(f.posts().size(), 1u);

    // In homework and lists a changed problem that is not complete asks; Yes keeps the student.
    f.panel().TestMode = false;
    f.answer(QStringLiteral("7"));
    f.boxes.answer(ui::ResultYes);
    EXPECT_FALSE(f.panel().CheckProblemComplete(true, false));
    EXPECT_TRUE(f.boxes.messages().back().text.startsWith(
        QStringLiteral("Warning! You will not receive credit for this exercise until you have:")));
    f.boxes.answer(ui::ResultNo);
    EXPECT_TRUE(f.panel().CheckProblemComplete(true, false));
    f.panel().Problem()->SetState(psComplete);
    EXPECT_TRUE(f.panel().CheckProblemComplete(true, false));
}

TEST(AssignmentItems, TheHandInConfirmationCountsTheIncompleteQuestions)
{
    struct Row {
        const char* list;
        QString text; // empty: nothing asked
    };
    const Row rows[] = {
        {R"(<testresults><ex lastcorrect="1"/><ex lastcorrect="0"/><ex/><ex/><ex lastcorrect="0.5"/></testresults>)",
         QStringLiteral("You still have 2 incomplete questions.  Are you sure you want to submit your test?")},
        {R"(<testresults><ex lastcorrect="1"/><ex lastcorrect="0"/><ex lastcorrect="0"/><ex/><ex lastcorrect="1"/>
            </testresults>)",
         QStringLiteral("You still have 1 incomplete question.  Are you sure you want to submit your test?")},
        {R"(<testresults><ex lastcorrect="1"/><ex lastcorrect="0"/><ex lastcorrect="0"/><ex lastcorrect="1"/>
            <ex lastcorrect="1"/></testresults>)",
         QString()},
    };
    for (const Row& row : rows) {
        AssignmentFixture f;
        f.open(row.list);
        // The first question is answered; storing it posts it again, and it stays tried.
        int submitted = 0;
        f.panel().OnSubmitTestCallback = [&](TTDXProblemPanelBase*) { ++submitted; };
        f.answer(QStringLiteral("2"));
        f.boxes.answer(ui::ResultNo);
        f.panel().ConfirmSubmitTest();
        if (row.text.isEmpty()) {
            EXPECT_EQ(submitted, 1);
            continue;
        }
        EXPECT_EQ(f.boxes.messages().back().text, row.text);
        EXPECT_EQ(submitted, 0);
        f.boxes.answer(ui::ResultYes);
        f.panel().ConfirmSubmitTest();
        EXPECT_EQ(submitted, 1);
        EXPECT_TRUE(f.panel().ReviewMode);
    }
}

TEST(AssignmentItems, TheSummaryClassifiesEveryItem)
{
    for (bool partial : {false, true}) {
        TTDXProblemPanelBase panel;
        panel.PartialCredit = partial;
        auto add = [&](double last, int points, bool essay = false, bool graded = false) {
            TTDXExerciseInfo i;
            i.LastCorrect = last;
            i.Points = points;
            i.Essay = essay;
            i.Graded = graded;
            panel.AddItem(i);
        };
        add(2, 2);             // correct
        add(0, 2);             // incorrect
        add(1, 2);             // partial, or incorrect without partial credit
        add(-1, 1);            // not tried
        add(-1, 3, true);      // an essay never attempted: graded with 0 points
        add(1, 3, true);       // attempted, not graded
        add(3, 3, true, true); // graded full
        panel.ReviewSummary.DateSubmitted = QStringLiteral("kept");
        panel.ReviewSummary.TimeSpent = 99;
        panel.BuildReviewSummary(QString(), -1);
        const TTDXReviewSummary& s = panel.ReviewSummary;
        EXPECT_EQ(s.Questions, 7);
        EXPECT_EQ(s.Correct, 2);
        EXPECT_EQ(s.Incorrect, partial ? 2 : 3);
        EXPECT_EQ(s.Partial, partial ? 1 : 0);
        EXPECT_EQ(s.Incomplete, 1);
        EXPECT_EQ(s.Ungraded, 1);
        EXPECT_EQ(s.TotalPossible, 16);
        EXPECT_EQ(s.Score, 7);
        EXPECT_TRUE(s.HasEssays);
        EXPECT_EQ(s.PartialCredit, partial);
        EXPECT_TRUE(panel.Items[4].Graded);
        EXPECT_EQ(panel.Items[4].LastCorrect, 0);
        // A rebuild keeps the date and the time spent.
        EXPECT_EQ(s.DateSubmitted, QStringLiteral("kept"));
        EXPECT_EQ(s.TimeSpent, 99);
    }
}

TEST(AssignmentItems, HomeworkMovesPostTheUnfinishedItemAndKeepItsPackage)
{
    AssignmentFixture f;
    f.open(R"(<HomeworkResults><ex id="3"/><ex id="4"/></HomeworkResults>)");
    TTDXProblem* first = f.panel().Problem();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(f.panel().ItemPackages[0]);
    const QString firstFile = f.panel().ItemPackages[0]->ContentFile;
    EXPECT_TRUE(QFile::exists(firstFile));
    f.panel().ShowHomeworkItemAt(1);
    EXPECT_EQ(f.panel().CurrentIndex, 1);
    ASSERT_EQ(f.posts().size(), 1u);
    EXPECT_EQ(param(f.posts()[0].body, QStringLiteral("result")), QStringLiteral("2"));
    EXPECT_EQ(f.panel().Problem()->ExerciseId, QStringLiteral("-1.-1.4"));
    f.panel().ShowHomeworkItemAt(0);
    EXPECT_EQ(f.panel().Problem(), first);
    EXPECT_EQ(f.panel().ContentFile, firstFile);
    // An index outside the list shows nothing.
    f.panel().ShowHomeworkItemAt(5);
    EXPECT_EQ(f.panel().CurrentIndex, 0);
    // The items' files go with the panel.
    f.panel().ClearItems();
    EXPECT_FALSE(QFile::exists(firstFile));
}

// The warning on leaving an unfinished homework item comes for answers changed since the item
// was shown: an item left unfinished and shown again is left untouched without it, by the strip
// and by Next Exercise, its leave posting its answer once as every leave of an unfinished item
// does; changed again, it warns again.
TEST(AssignmentItems, AnUnfinishedItemShownAgainWarnsOnlyWhenChangedSince)
{
    AssignmentFixture f;
    f.open(R"(<HomeworkResults><ex id="3"/><ex id="4"/><ex id="5"/></HomeworkResults>)");
    ASSERT_NE(f.panel().Problem(), nullptr);
    const auto warnings = [&] {
        return std::count_if(f.boxes.messages().begin(), f.boxes.messages().end(), [](const auto& m) {
            return m.text.startsWith(QStringLiteral("Warning! You will not receive credit"));
        });
    };
    const auto strip = [&](int index) { f.form.NavItemClicked(f.panel().Items[size_t(index)]); };
    // Item 1 answered wrong and left by the strip: the warning, No, one post.
    f.answer(QStringLiteral("7"));
    f.boxes.answer(ui::ResultNo);
    strip(1);
    ASSERT_EQ(f.panel().CurrentIndex, 1);
    EXPECT_EQ(warnings(), 1);
    const size_t posts = f.posts().size();
    struct Leave {
        const char* how;
        std::function<void()> leave;
    };
    const Leave leaves[] = {
        {"a click on the strip", [&] { strip(2); }},
        {"Next Exercise", [&] { f.form.NextExercise(); }},
    };
    size_t expectedPosts = posts;
    for (const Leave& row : leaves) {
        SCOPED_TRACE(row.how);
        strip(0);
        ASSERT_EQ(f.panel().CurrentIndex, 0);
        ASSERT_EQ(field(*f.panel().Problem(), "f")->response, QStringLiteral("7")) << "the answer kept";
        expectedPosts = f.posts().size() + 1;
        row.leave();
        EXPECT_NE(f.panel().CurrentIndex, 0);
        EXPECT_EQ(warnings(), 1) << "untouched since shown again";
        ASSERT_EQ(f.posts().size(), expectedPosts) << "the leave's own post";
        EXPECT_EQ(param(f.posts().back().body, QStringLiteral("result")), QStringLiteral("2"));
    }
    // Changed since shown again: the warning, and Yes keeps the student there.
    strip(0);
    f.answer(QStringLiteral("8"));
    f.boxes.answer(ui::ResultYes);
    f.form.NextExercise();
    EXPECT_EQ(f.panel().CurrentIndex, 0);
    EXPECT_EQ(warnings(), 2);
}

TEST(AssignmentItems, CheckResultsOfAPreviewedItemAreShownAsBoxes)
{
    AssignmentFixture f;
    f.form.Source = f.site.url("/item?item=1");
    f.form.PreviewTestItem = true;
    f.form.StartLoading();
    ASSERT_NE(f.panel().Problem(), nullptr);
    f.answer(QStringLiteral("2"));
    f.panel().ShowCheckResult();
    EXPECT_EQ(f.boxes.messages().back().text, QStringLiteral("Your input is correct.\r\nScore: 0%"));
    EXPECT_EQ(f.boxes.messages().back().type, ui::MessageType::Information);
    f.answer(QStringLiteral("3"));
    f.panel().ShowCheckResult();
    EXPECT_TRUE(f.boxes.messages().back().text.startsWith(QStringLiteral("Your input is incorrect.\r\nScore: ")));
    EXPECT_EQ(f.boxes.messages().back().type, ui::MessageType::Error);
}

TEST(AssignmentItems, ASimilarExerciseReloadsTheExerciseWithoutItsStoredData)
{
    AssignmentFixture f;
    f.open(R"(<navigation><ex id="1"/><ex id="2"/></navigation>)");
    ASSERT_NE(f.panel().Problem(), nullptr);
    f.answer(QStringLiteral("2"));
    f.panel().Problem()->ReviewMode = true;
    f.panel().StartNewVersion();
    ASSERT_NE(f.panel().Problem(), nullptr);
    EXPECT_FALSE(f.panel().Problem()->ReviewMode);
    EXPECT_EQ(field(*f.panel().Problem(), "f")->response, QString());
    EXPECT_EQ(f.panel().TryAgainButton(), nullptr);
    // The list item's file stays until the next item replaces it.
    const QString file = f.panel().ContentFile;
    EXPECT_TRUE(QFile::exists(file));
    f.panel().ShowListItemAt(1);
    EXPECT_FALSE(QFile::exists(file));
}

TEST(AssignmentItems, ReviewingAHandedInTestStartsAtTheFirstQuestionUnlessTheHostTakesIt)
{
    AssignmentFixture f;
    f.open(R"(<testresults handedin="today"><ex id="1"/><ex id="2"/></testresults>)");
    EXPECT_TRUE(f.panel().ReviewMode);
    f.panel().MarkHandedIn();
    EXPECT_EQ(f.panel().CurrentIndex, -1);
    EXPECT_EQ(f.panel().Problem(), nullptr);
    int asked = 0;
    f.panel().OnReviewTestCallback = [&](TTDXProblemPanelBase* p) {
        ++asked;
        p->ReviewHandled = asked == 1;
    };
    f.panel().ReviewTest();
    EXPECT_EQ(f.panel().CurrentIndex, -1);
    f.panel().ReviewTest();
    EXPECT_EQ(f.panel().CurrentIndex, 0);
    ASSERT_NE(f.panel().Problem(), nullptr);
    EXPECT_TRUE(f.panel().Problem()->ReviewMode);
    EXPECT_TRUE(f.posts().empty());
}

namespace {

// Every homework item is a package of an exercise with its guided solution.
void openHomeworkOfPackages(AssignmentFixture& f, const QByteArray& list)
{
    QTemporaryDir dir;
    const QString zip = makeZip(dir, QStringLiteral("p.zip"),
                                {{"_manifest.xml", manifest(R"(<file type="tdxex" name="ex.xml"/>
                                      <file type="tdxgs" name="gs.xml"/><media content_type="video" server_name="s"
                                      url="u"/>)")},
                                 {"ex.xml", fieldProblemXml(QStringLiteral("Ex"))},
                                 {"gs.xml", fieldProblemXml(QStringLiteral("Guided"))}});
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string bytes = file.readAll().toStdString();
    f.site.server.route("GET", "/pkg", [bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "application/zip");
    });
    f.form.GetExerciseURL = f.site.url("/pkg");
    f.open(list);
}

} // namespace

TEST(AssignmentItems, AHomeworkPackageKeepsItsGuidedSolutionAndComesBackWithoutStoredData)
{
    AssignmentFixture f;
    openHomeworkOfPackages(f, R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)");
    ASSERT_NE(f.panel().Problem(), nullptr);
    EXPECT_EQ(f.panel().Problem()->SourceId, QStringLiteral("ex.xml"));
    EXPECT_EQ(f.panel().GetMediaCount(QStringLiteral("video")), 1);
    int reviewFetches = 0;
    f.panel().OnFetchReviewCallback = [&](int, QString&) { ++reviewFetches; };

    f.panel().RequestLearningAide(QStringLiteral("guidedsolution"));
    ASSERT_TRUE(f.panel().GuidedSolutionActive);
    TTDXProblem* guided = f.panel().Problem();
    EXPECT_EQ(f.panel().ItemProblems[0].get(), guided);
    EXPECT_TRUE(f.panel().ItemPackages[0]->GuidedSolutionActive);
    // The exercise started a new version: its not-complete result was posted.
    ASSERT_EQ(f.posts().size(), 1u);
    EXPECT_EQ(param(f.posts()[0].body, QStringLiteral("result")), QStringLiteral("2"));

    // Another item and back: the guided solution is still the item's problem.
    f.panel().ShowHomeworkItemAt(1);
    f.panel().ShowHomeworkItemAt(0);
    EXPECT_EQ(f.panel().Problem(), guided);
    EXPECT_TRUE(f.panel().GuidedSolutionActive);
    const int before = reviewFetches;
    // Back to Exercise: the exercise comes back, without its stored review data.
    f.panel().StartNewVersion();
    EXPECT_FALSE(f.panel().GuidedSolutionActive);
    EXPECT_EQ(f.panel().Problem()->SourceId, QStringLiteral("ex.xml"));
    EXPECT_EQ(f.panel().ItemProblems[0].get(), f.panel().Problem());
    EXPECT_FALSE(f.panel().ItemPackages[0]->GuidedSolutionActive);
    EXPECT_EQ(reviewFetches, before);
}

TEST(AssignmentItems, AGuidedSolutionStartsANewVersionOfTheFinishedExercise)
{
    AssignmentFixture f;
    openHomeworkOfPackages(f, R"(<HomeworkResults><ex id="1" points="4"/><ex id="2"/></HomeworkResults>)");
    ASSERT_NE(f.panel().Problem(), nullptr);
    f.answer(QStringLiteral("2"));
    f.panel().CheckAnswer();
    ASSERT_EQ(f.panel().Problem()->State(), psComplete);
    ASSERT_EQ(f.posts().size(), 1u);
    EXPECT_EQ(param(f.posts()[0].body, QStringLiteral("result")), QStringLiteral("1"));
    const double earned = f.panel().Items[0].LastCorrect;

    // The finished exercise is reloaded with new values and posted as a new version not yet
    // complete: the points it earned stay.
    f.panel().RequestLearningAide(QStringLiteral("guidedsolution"));
    ASSERT_TRUE(f.panel().GuidedSolutionActive);
    ASSERT_EQ(f.posts().size(), 2u);
    EXPECT_EQ(param(f.posts()[1].body, QStringLiteral("result")), QStringLiteral("2"));
    EXPECT_EQ(f.panel().Items[0].LastCorrect, earned);
    EXPECT_EQ(f.panel().Items[0].InProgress, 1);
    EXPECT_EQ(f.panel().Problem()->ProblemType, rirGuidedSolution);
    EXPECT_EQ(f.panel().Problem()->State(), psWaitingInput);
}

TEST(AssignmentItems, TheExerciseBackFromAGuidedSolutionIsAHomeworkProblemThatPosts)
{
    AssignmentFixture f;
    openHomeworkOfPackages(f, R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)");
    f.panel().RequestLearningAide(QStringLiteral("guidedsolution"));
    ASSERT_TRUE(f.panel().GuidedSolutionActive);
    const size_t before = f.posts().size();

    // Back to Exercise posts the new version of the exercise.
    f.panel().StartNewVersion();
    TTDXProblem* back = f.panel().Problem();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->SourceId, QStringLiteral("ex.xml"));
    EXPECT_TRUE(back->HomeworkMode);
    EXPECT_EQ(back->ExerciseId, f.panel().ItemIdentifier(0));
    // The new version counts as checked and, its result posted, all correct again.
    EXPECT_TRUE(back->Attempted);
    EXPECT_TRUE(back->AllCorrect);
    ASSERT_EQ(f.posts().size(), before + 1);
    EXPECT_EQ(param(f.posts().back().body, QStringLiteral("result")), QStringLiteral("2"));

    // Answering No to the completion warning posts the work on it.
    f.answer(QStringLiteral("7"));
    f.boxes.answer(ui::ResultNo);
    EXPECT_TRUE(f.panel().CheckProblemComplete(true, true));
    ASSERT_EQ(f.posts().size(), before + 2);
    EXPECT_EQ(param(f.posts().back().body, QStringLiteral("result")), QStringLiteral("2"));

    // Leaving the item posts it too.
    f.panel().ShowHomeworkItemAt(1);
    EXPECT_EQ(f.panel().CurrentIndex, 1);
    ASSERT_EQ(f.posts().size(), before + 3);
    EXPECT_EQ(param(f.posts().back().body, QStringLiteral("item")), param(f.posts()[before].body, QStringLiteral("item")));
}

// Item downloads that fail in each way a server and a network can: the slot stays empty, the
// error page with Try Again shows with the reason kept beside it, the host hears the problem
// loaded, and Try Again loads the item once the server answers.
TEST(AssignmentItems, AnItemThatFailsToDownloadShowsTheErrorPageAndTryAgainLoadsIt)
{
    enum Fault { Ok, Status500, Status404, CutBody, BadChunk, Reset };
    struct Row {
        Fault fault;
        const char* reason; // words the kept reason holds
    };
    const Row rows[] = {
        {Status500, "500"}, {Status404, "404"}, {CutBody, "Nothing could be read"},
        {BadChunk, "Nothing could be read"}, {Reset, "Nothing could be read"},
    };
    const QByteArray lists[] = {R"(<testresults><ex id="1"/><ex id="2"/></testresults>)",
                                R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)",
                                R"(<navigation><ex id="1"/><ex id="2"/></navigation>)"};
    for (const QByteArray& list : lists) {
        for (const Row& row : rows) {
            SCOPED_TRACE(list.left(16).toStdString() + " fault " + std::to_string(row.fault));
            AssignmentFixture f;
            std::atomic<int> fault{row.fault};
            const std::string problem = fieldProblemXml(QStringLiteral("Item")).toStdString();
            RawServer items([&fault, problem](RawServer& s, int fd, const std::string&) {
                const auto reply = [](const std::string& status, const std::string& body) {
                    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: "
                        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                };
                switch (fault.load()) {
                case Ok: s.send(fd, reply("200 OK", problem)); break;
                case Status500: s.send(fd, reply("500 Internal Server Error", "<html>error</html>")); break;
                case Status404: s.send(fd, reply("404 Not Found", "<html>gone</html>")); break;
                case CutBody:
                    s.send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 4000\r\n\r\n" + problem.substr(0, 40));
                    break;
                case BadChunk:
                    s.send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n<rir>\r\nzz\r\n");
                    break;
                case Reset: RawServer::reset(fd); break;
                }
            });
            f.form.GetExerciseURL = items.url(QStringLiteral("/item"));
            int loaded = 0;
            const auto hostHears = f.panel().OnProblemLoadedCallback;
            f.panel().OnProblemLoadedCallback = [&loaded, hostHears](TTDXProblemPanelBase* p) {
                ++loaded;
                if (hostHears)
                    hostHears(p);
            };
            f.open(list);
            // An exercise list keeps no item problems; the others keep the slot empty.
            const bool slots = !list.startsWith("<navigation");
            EXPECT_EQ(f.panel().Problem(), nullptr);
            ASSERT_EQ(f.panel().ItemProblems.empty(), !slots);
            if (slots) {
                EXPECT_EQ(f.panel().ItemProblems[0], nullptr);
            }
            EXPECT_TRUE(f.boxes.messages().empty()); // the page says it, not a box
            ASSERT_NE(f.panel().TryAgainButton(), nullptr);
            EXPECT_TRUE(f.panel().TryAgainButton()->isVisible());
            EXPECT_TRUE(f.panel().LoadError.contains(QLatin1String(row.reason)))
                << f.panel().LoadError.toStdString();
            // The host hears which item it was.
            EXPECT_TRUE(f.panel().LoadError.startsWith(QStringLiteral("Item 1: "))) << f.panel().LoadError.toStdString();
            EXPECT_GE(loaded, 1);

            fault = Ok;
            QTest::mouseClick(f.panel().TryAgainButton(), Qt::LeftButton);
            processPosted();
            ASSERT_NE(f.panel().Problem(), nullptr);
            if (slots) {
                EXPECT_EQ(f.panel().ItemProblems[0].get(), f.panel().Problem());
            }
            EXPECT_EQ(f.panel().TryAgainButton(), nullptr);
        }
    }
}

TEST(AssignmentItems, AProblemNotShownWholeIsNeverPostedAsFinished)
{
    // Unless every step shows, the homework is posted as not complete and the test's answer as
    // incorrect.
    struct Row {
        const char* name;
        QByteArray doc;
        bool whole;
    };
    const Row rows[] = {
        {"every step shown", stepsXml(Unshown::None), true},
        {"a window with no frame", stepsXml(Unshown::NoFrame), false},
        {"a text that does not read", stepsXml(Unshown::BadText), false},
        {"a step that does not exist", stepsXml(Unshown::NoStep), false},
    };
    // The list opened with the row's document as its first item.
    const auto openWith = [](AssignmentFixture& f, const QByteArray& doc, const QByteArray& list) {
        f.site.documents[1] = doc;
        f.open(list);
        return f.panel().Problem();
    };
    for (const Row& r : rows) {
        // Homework: answered right and checked, the run goes to its end.
        {
            AssignmentFixture f;
            TTDXProblem* p = openWith(f, r.doc, R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)");
            ASSERT_NE(p, nullptr) << r.name;
            f.answer(QStringLiteral("2"));
            f.panel().CheckAnswer();
            // A script that stopped at a step that is not there goes on with Continue.
            for (int more = 0; more < 3 && p->State() != psComplete; ++more)
                p->NextStep();
            ASSERT_EQ(p->State(), psComplete) << r.name;
            EXPECT_EQ(p->IsComplete(), r.whole) << r.name;
            EXPECT_EQ(f.panel().IsNotCompleted(), !r.whole) << r.name;
            EXPECT_EQ(f.panel().CheckProblemComplete(false, false), r.whole) << r.name;
            // Leaving the item: a problem not shown whole was posted, or is posted now, as not
            // complete; a whole one as correct, once.
            f.boxes.answer(ui::ResultNo);
            f.panel().ShowHomeworkItemAt(1);
            ASSERT_FALSE(f.posts().empty()) << r.name;
            QStringList results;
            for (const auto& post : f.posts())
                results << param(post.body, QStringLiteral("result"));
            EXPECT_EQ(results, r.whole ? QStringList{QStringLiteral("1")} : QStringList(results.size(), QStringLiteral("2")))
                << r.name << " " << results.join(u',').toStdString();
        }
        // A test: the answer stored when the student moves on.
        {
            AssignmentFixture f;
            TTDXProblem* p = openWith(f, r.doc, R"(<testresults><ex id="1"/><ex id="2"/></testresults>)");
            ASSERT_NE(p, nullptr) << r.name;
            f.answer(QStringLiteral("2"));
            // The field earns its point, as a real one does for a right answer: a question not
            // shown whole scores nothing all the same.
            p->TotalAnswerPoints = 1;
            field(*p, "f")->Score = 1;
            // The test shows its steps as far as they go; the student is told the question
            // cannot be answered whole and moves on.
            f.boxes.answer(ui::ResultNo);
            f.panel().NextQuestion();
            EXPECT_EQ(f.panel().CurrentIndex, 1) << r.name;
            ASSERT_EQ(f.posts().size(), 1u) << r.name;
            EXPECT_EQ(param(f.posts()[0].body, QStringLiteral("correct")), r.whole ? QStringLiteral("1") : QStringLiteral("0"))
                << r.name << " " << f.posts()[0].body;
        }
    }
}
