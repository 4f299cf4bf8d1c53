// Navigation lists: the three roots read into items and settings, their defaults and
// names in any case, the messages of lists that cannot be used, and what the form makes of
// a list it fetched (modes, clock, review mode, the first ungraded essay).
#include "AssignmentSupport.h"

#include "host/NavigationList.h"
#include "platform/Exception.h"

using namespace rir;
using namespace rirtest;

namespace {

// Any exception from the reader propagates, so a list that fails to read fails the test that
// called this.
TNavigationList read(const char* xml)
{
    return TNavigationListReader::Read(QByteArray(xml));
}

// Returns the message of the Exception the reader throws, or "<read>" when reading succeeded;
// tests that only need some failure compare against that marker with EXPECT_NE.
QString failure(const QByteArray& xml)
{
    try {
        TNavigationListReader::Read(xml);
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("<read>");
}

} // namespace

TEST(NavigationList, APlainListGivesFullPointsForCorrectItemsAndKeepsDefaults)
{
    // The comment and the <other> element are skipped, so the four children give three items, all
    // from ex elements.
    const TNavigationList l = read(R"(<navigation useordinals="yes"><ex id="5" lastcorrect="1" points="3"
        objectiveid="7" sectionid="8" idalias="a" title="T" fulltitle="Full"/><!-- c --><other id="9"/>
        <ex id="6" lastcorrect="0"/><ex ID="12" lastcorrect="x" points="z"/></navigation>)");
    EXPECT_EQ(l.Kind, TNavigationKind::List);
    EXPECT_TRUE(l.UseOrdinals);
    ASSERT_EQ(l.Items.size(), 3u);
    const TTDXExerciseInfo& a = l.Items[0];
    EXPECT_EQ(a.Id, 5);
    // In a plain list a lastcorrect of 1 becomes the item's full points, 1 × 3 = 3 here; the test
    // and homework lists below keep the fraction as read.
    EXPECT_EQ(a.LastCorrect, 3);
    EXPECT_EQ(a.Points, 3);
    EXPECT_EQ(a.ObjectiveId, 7);
    EXPECT_EQ(a.SectionId, 8);
    EXPECT_EQ(a.IdAlias, QStringLiteral("a"));
    EXPECT_EQ(a.Title, QStringLiteral("T"));
    EXPECT_EQ(a.FullTitle, QStringLiteral("Full"));
    EXPECT_EQ(l.Items[1].LastCorrect, 0);
    // Ordinal counts ex items from 0 and ignores the skipped <other>, so the second ex item gets
    // 1.
    EXPECT_EQ(l.Items[1].Ordinal, 1);
    // An attribute spelled ID is not id; values that cannot be read take their defaults.
    const TTDXExerciseInfo& c = l.Items[2];
    EXPECT_EQ(c.Id, -1);
    EXPECT_EQ(c.LastCorrect, -1);
    // points="z" cannot be read and falls back to 1; lastcorrect="x" falls back to -1.
    EXPECT_EQ(c.Points, 1);
    EXPECT_EQ(c.ObjectiveId, -1);
    EXPECT_EQ(c.Ordinal, 2);
}

TEST(NavigationList, ATestReadsItsClockReviewSettingsAndFirstUngradedEssay)
{
    // The upper-case TESTRESULTS root and EX element are accepted, so element names match in any
    // case, unlike the ID attribute above.
    const TNavigationList l = read(R"(<TESTRESULTS timespent="-20" timelimit="600" warninglimit="60" showtime="on"
        profview="1" useplaintext="true" handedin="10/1/2009" partialcredit="yes">
        <EX id="1" lastcorrect="0.5" points="2" exerciseid="11" chapterid="3" sectionid="4"/>
        <ex id="2" essay="yes" graded="yes"/><ex id="3" essay="yes"/><ex id="4" essay="yes"/></TESTRESULTS>)");
    EXPECT_EQ(l.Kind, TNavigationKind::Test);
    // A negative timespent of -20 is read as 0.
    EXPECT_EQ(l.TimeSpent, 0);
    EXPECT_EQ(l.TimeLimit, 600);
    EXPECT_EQ(l.WarningLimit, 60);
    EXPECT_TRUE(l.ShowTime && l.ProfView && l.UsePlainText && l.PartialCredit);
    EXPECT_EQ(l.HandedIn, QStringLiteral("10/1/2009"));
    ASSERT_EQ(l.Items.size(), 4u);
    EXPECT_EQ(l.Items[0].LastCorrect, 0.5);
    EXPECT_EQ(l.Items[0].ExerciseId, 11);
    EXPECT_EQ(l.Items[0].ChapterId, 3);
    EXPECT_EQ(l.Items[0].SectionId, 4);
    // Item 1 is a graded essay and items 2 and 3 are ungraded, so the first ungraded one gives
    // index 2.
    EXPECT_EQ(l.FirstUngradedEssay, 2);
    // With no essay at all the index is -1, and a missing timelimit also reads as -1.
    EXPECT_EQ(read("<testresults><ex/></testresults>").FirstUngradedEssay, -1);
    EXPECT_EQ(read("<testresults/>").TimeLimit, -1);
}

TEST(NavigationList, AHomeworkItemsExerciseIdIsItsId)
{
    // The mixed-case HomeworkResults root is recognised as homework.
    const TNavigationList l = read(R"(<HomeworkResults partialcredit="1" noretries="yes">
        <ex id="42" chapterid="2" sectionid="3" lastcorrect="0.25" inprogress="1" points="4" title="H"/>
        <ex inprogress="1.5"/></HomeworkResults>)");
    EXPECT_EQ(l.Kind, TNavigationKind::Homework);
    EXPECT_TRUE(l.PartialCredit && l.NoRetries);
    ASSERT_EQ(l.Items.size(), 2u);
    EXPECT_EQ(l.Items[0].Id, 42);
    // In homework the item's id doubles as its exercise id: 42 gives 42.
    EXPECT_EQ(l.Items[0].ExerciseId, 42);
    EXPECT_EQ(l.Items[0].LastCorrect, 0.25);
    EXPECT_EQ(l.Items[0].InProgress, 1);
    EXPECT_EQ(l.Items[0].Points, 4);
    // inprogress="1.5" is not read as a count and leaves InProgress at 0; with no id, ExerciseId
    // stays -1.
    EXPECT_EQ(l.Items[1].InProgress, 0);
    EXPECT_EQ(l.Items[1].ExerciseId, -1);
}

TEST(NavigationList, ListsThatCannotBeUsedFailWithAClearMessage)
{
    // An unknown root is named in the message; the next cases are malformed XML, empty input and
    // non-XML bytes.
    EXPECT_EQ(failure("<results><ex/></results>"), QStringLiteral("Navigation XML contains unknown root node <results>"));
    EXPECT_NE(failure("<navigation><ex></navigation>"), QStringLiteral("<read>"));
    EXPECT_NE(failure(""), QStringLiteral("<read>"));
    EXPECT_NE(failure("\x89PNG\r\n\x1a\n"), QStringLiteral("<read>"));
    // An entity that expands without end is a parse failure, not a hang.
    EXPECT_NE(failure(R"(<!DOCTYPE n [<!ENTITY a "&a;">]><navigation title="&a;"/>)"), QStringLiteral("<read>"));
    QByteArray many("<navigation>");
    // The loop runs MaxItems + 1 times because of <=, one item past the limit.
    for (int i = 0; i <= TNavigationListReader::MaxItems; ++i)
        many += "<ex/>";
    many += "</navigation>";
    EXPECT_EQ(failure(many), QStringLiteral("Navigation XML holds more than 5000 items"));
    // MaxBytes + 1 spaces are rejected for their size alone, whatever they hold.
    EXPECT_EQ(failure(QByteArray(TNavigationListReader::MaxBytes + 1, ' ')),
              QStringLiteral("Navigation XML is larger than 8388608 bytes"));
}

TEST(NavigationList, TheFormOpensATestFromItsListAtTheFirstItem)
{
    AssignmentFixture f;
    // ServerParams becomes the query of the /list request checked below.
    f.form.ServerParams = QStringLiteral("uid=7");
    f.open(R"(<testresults timespent="30" timelimit="600" warninglimit="60" showtime="yes" partialcredit="1">
        <ex id="1" exerciseid="11" chapterid="1" sectionid="2"/><ex id="2"/></testresults>)");
    EXPECT_TRUE(f.form.TestMode);
    EXPECT_FALSE(f.form.HomeworkMode);
    EXPECT_FALSE(f.form.NavigationFailed);
    EXPECT_EQ(f.form.TimeSpentBase, 30);
    EXPECT_EQ(f.panel().TimeSpent, 30);
    EXPECT_EQ(f.panel().TimeLimit, 600);
    EXPECT_EQ(f.panel().WarningLimit, 60);
    EXPECT_EQ(f.panel().ShowTime, 1);
    EXPECT_TRUE(f.panel().PartialCredit);
    EXPECT_FALSE(f.panel().ReviewMode);
    EXPECT_TRUE(f.panel().TestMode);
    ASSERT_EQ(f.panel().ItemCount(), 2);
    EXPECT_EQ(f.panel().CurrentIndex, 0);
    ASSERT_NE(f.panel().Problem(), nullptr);
    // The problem's id joins chapterid 1, sectionid 2 and exerciseid 11 with dots.
    EXPECT_EQ(f.panel().Problem()->ExerciseId, QStringLiteral("1.2.11"));
    const auto seen = f.site.server.requests();
    // The list is fetched first and the first item second; its query names item=1, the first
    // item's id.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/list");
    EXPECT_EQ(seen[0].query, "uid=7");
    EXPECT_EQ(seen[1].path, "/item");
    EXPECT_NE(seen[1].query.find("item=1"), std::string::npos);
}

TEST(NavigationList, AHandedInOrInstructorsTestOpensInReviewWithItsSummary)
{
    struct Row {
        const char* list;
        QString date;
    };
    // One row is handed in with a date and one is an instructor's view with none; both must open
    // in review mode.
    const Row rows[] = {
        {R"(<testresults handedin="10/1/2009 2:15 PM" timespent="1830"><ex lastcorrect="1"/><ex/></testresults>)",
         QStringLiteral("10/1/2009 2:15 PM")},
        {R"(<testresults profview="yes" timespent="1830"><ex lastcorrect="1"/><ex/></testresults>)", QString()},
    };
    for (const Row& row : rows) {
        AssignmentFixture f;
        f.open(row.list);
        EXPECT_TRUE(f.panel().ReviewMode) << row.list;
        EXPECT_EQ(f.panel().HandedInText, row.date);
        EXPECT_EQ(f.panel().ReviewSummary.DateSubmitted, row.date);
        EXPECT_EQ(f.panel().ReviewSummary.TimeSpent, 1830);
        // Of the two items, the one with lastcorrect="1" counts as correct and the one with no
        // result as incomplete.
        EXPECT_EQ(f.panel().ReviewSummary.Questions, 2);
        EXPECT_EQ(f.panel().ReviewSummary.Correct, 1);
        EXPECT_EQ(f.panel().ReviewSummary.Incomplete, 1);
        // Nothing is posted from a reviewed test.
        f.panel().StoreQuestion();
        EXPECT_TRUE(f.posts().empty());
    }
}

TEST(NavigationList, GradingEssaysOpensTheFirstUngradedEssay)
{
    // With no ungraded essay in the second row, the start falls back to item 0.
    for (const auto& [list, start] : std::vector<std::pair<const char*, int>>{
             {R"(<testresults><ex/><ex essay="1" graded="1"/><ex essay="1"/></testresults>)", 2},
             {R"(<testresults><ex/><ex essay="1" graded="1"/></testresults>)", 0}}) {
        AssignmentFixture f;
        // GradeEssay is set before open so the form picks the start item while opening.
        f.panel().GradeEssay = true;
        f.open(list);
        EXPECT_EQ(f.form.PendingStartItem, start) << list;
        EXPECT_EQ(f.panel().CurrentIndex, start) << list;
    }
}

TEST(NavigationList, AHomeworkListSetsBothHomeworkModesAndAPlainListOpensTheItemById)
{
    {
        AssignmentFixture f;
        f.open(R"(<HomeworkResults noretries="1"><ex id="3"/><ex id="4"/></HomeworkResults>)");
        EXPECT_TRUE(f.form.HomeworkMode);
        EXPECT_TRUE(f.panel().HomeworkMode);
        EXPECT_TRUE(f.panel().NoRetries);
        ASSERT_NE(f.panel().Problem(), nullptr);
        EXPECT_EQ(f.panel().ItemPackages.size(), 2u);
        ASSERT_TRUE(f.panel().ItemPackages[0]);
    }
    {
        AssignmentFixture f;
        // PendingStartItem holds an item id before open; id 21 is found at index 1, and its
        // sectionid of 5 reaches the item request as sId.
        f.form.PendingStartItem = 21;
        f.open(R"(<navigation><ex id="20"/><ex id="21" sectionid="5"/></navigation>)");
        EXPECT_FALSE(f.form.TestMode || f.form.HomeworkMode);
        EXPECT_EQ(f.panel().CurrentIndex, 1);
        EXPECT_NE(f.site.server.last().query.find("exerciseId=21"), std::string::npos);
        EXPECT_NE(f.site.server.last().query.find("sId=5"), std::string::npos);
    }
}

TEST(NavigationList, AListThatFailsEndsInTheErrorPageAfterTheRetries)
{
    AssignmentFixture f;
    // Cancelling the retry box makes the read failure final.
    f.boxes.answer(ui::ResultCancel);
    f.open("<results/>");
    EXPECT_TRUE(f.form.NavigationFailed);
    // The error page offers a try-again button and no items were loaded.
    EXPECT_NE(f.panel().TryAgainButton(), nullptr);
    EXPECT_EQ(f.panel().ItemCount(), 0);
}
