// Services a problem offers its objects: number formatting and reading with the problem's
// settings, the shared initial-value index, the source id, points and the interaction window.
#include "ProblemTestSupport.h"

#include <QWidget>

using namespace rir;
using namespace rirtest;

// By default the problem groups with commas, pads to the format's two decimals and writes "$" as
// given.
TEST(ProblemServices, FormatsAndReadsNumbersWithTheProblemsSettings)
{
    TTDXProblem p;
    EXPECT_EQ(p.FormatNumber(QStringLiteral("#,###.##"), 1234567.891), QStringLiteral("1,234,567.89"));
    EXPECT_EQ(p.FormatNumber(QStringLiteral("$#.##"), 5), QStringLiteral("$5.00"));
    EXPECT_EQ(p.GetThousandsSeparator(), QStringLiteral(","));

    // The euro setting replaces "$" when formatting, and parsing accepts the euro sign and the
    // grouping commas.
    p.CurrencyType = currEuro;
    EXPECT_EQ(p.FormatNumber(QStringLiteral("$#.##"), 5), QString::fromUtf8("€5.00"));
    EXPECT_DOUBLE_EQ(p.ParseNumber(QString::fromUtf8("€1,250.50")), 1250.5);

    // SI grouping: the problem's separator char replaces the comma, in formatting and in
    // the separator the variables look for.
    p.SICommaFormatting = true;
    p.SICommaChar = u' ';
    EXPECT_EQ(p.FormatNumber(QStringLiteral("#,###"), 1234567), QStringLiteral("1 234 567"));
    EXPECT_EQ(p.GetThousandsSeparator(), QStringLiteral(" "));
    // A record read once is written with the problem's grouping fields, not its own.
    TKvNumberFormat record = ScanNumberText(u"#,###");
    // Clearing the record's own SIGrouping changes nothing, because the problem's SI fields still
    // decide the separator.
    record.SIGrouping = false;
    EXPECT_EQ(p.FormatNumberRec(record, 1234567), QStringLiteral("1 234 567"));

    // Text that is not a number after the digits raises EConvertError rather than returning a
    // partial value.
    EXPECT_THROW(p.ParseNumber(QStringLiteral("12abc")), EConvertError);
}

TEST(ProblemServices, SharedInitialValueIndexAndSourceId)
{
    TTDXProblem p;
    // The first draw is within [0, 5), and later calls return the same index.
    const int first = p.GetRandomChoice(5);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 5);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p.GetRandomChoice(5), first);
    p.SetStaticInitialValueIndex(2);
    // Once the index is fixed, it is returned even for a count of 1. The problem switches to
    // custom initial values and records "2" under "useiv".
    EXPECT_EQ(p.GetRandomChoice(1), 2);
    EXPECT_EQ(p.UsingInitialValues, rirCustomInitialValues);
    EXPECT_EQ(p.MetaValue(QStringLiteral("useiv")), QStringLiteral("2"));
    // An index of -1 goes back to random values and clears the meta entry.
    p.SetStaticInitialValueIndex(-1);
    EXPECT_EQ(p.InitialValueIndex, -1);
    EXPECT_EQ(p.UsingInitialValues, rirRandomValues);
    EXPECT_TRUE(p.MetaValue(QStringLiteral("useiv")).isEmpty());

    p.SourceId = QStringLiteral("S");
    // The book reference, when present, is prefixed to the source id with ": ".
    EXPECT_EQ(p.GetFullSourceId(), QStringLiteral("S"));
    p.BookRef = QStringLiteral("B");
    EXPECT_EQ(p.GetFullSourceId(), QStringLiteral("B: S"));
    EXPECT_EQ(p.MathClientSource(), QStringLiteral("B: S"));
}

TEST(ProblemServices, PointsAndObjectLists)
{
    // FakeKinds makes "var" build FakeObject and "field" build OtherFakeObject for this test only.
    FakeKinds kinds;
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><objects><var name="a"/><field name="f"/><var name="b"/></objects></rir>)"));
    TTDXObjectList list;
    // Only the two var objects match, in document order, each paired with its name and the object
    // FindObject returns.
    p.ListObjectsOfClass<FakeObject>(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, QStringLiteral("a"));
    EXPECT_EQ(list[1].first, QStringLiteral("b"));
    EXPECT_EQ(list[1].second, p.FindObject(QStringLiteral("b")));
    list.clear();
    p.ListObjectsOfClass<TTDXNamedObject>(list);
    EXPECT_EQ(list.size(), 3u);

    // EarnedPoints adds the scores, 1.5 + 2 = 3.5, with "b" left at its default.
    p.FindObject(QStringLiteral("a"))->Score = 1.5;
    p.FindObject(QStringLiteral("f"))->Score = 2;
    EXPECT_DOUBLE_EQ(p.EarnedPoints(), 3.5);

    // Possible points are added only when not printing: 0 + 3 = 3, and the 4 is ignored.
    p.TotalAnswerPoints = 0;
    p.AddPossiblePoints(3);
    p.Printing = true;
    p.AddPossiblePoints(4);
    EXPECT_EQ(p.TotalAnswerPoints, 3);
    EXPECT_EQ(p.FindEssay(), nullptr);
}

TEST(ProblemServices, OneInteractionWindowAtATime)
{
    QPointer<QWidget> made[2];
    int calls[2] = {0, 0};
    // Factory 0 serves ShowInteractionsWindow and factory 1 serves ShowDataGrapherWindow; each
    // counts its calls and keeps a guarded pointer to what it made.
    for (int k = 0; k < 2; ++k)
        TTDXProblem::SetInteractionWindowFactory(TTDXInteractionWindowKind(k), [&, k](QObject*, QWidget*) {
            ++calls[k];
            made[k] = new QWidget;
            return made[k].data();
        });
    {
        TTDXProblem p;
        p.ShowInteractionsWindow(nullptr, nullptr);
        p.ShowInteractionsWindow(nullptr, nullptr); // the open one stays
        EXPECT_EQ(calls[0], 1);
        ASSERT_TRUE(made[0]);
        EXPECT_TRUE(made[0]->isVisible());
        // Showing the other kind deletes the open window before the new one is made.
        p.ShowDataGrapherWindow(nullptr, nullptr); // the other kind goes first
        EXPECT_TRUE(made[0].isNull());
        EXPECT_EQ(p.InteractionWindow(), made[1].data());
        p.FreeInteractionWindow();
        EXPECT_TRUE(made[1].isNull());
        p.ShowDataGrapherWindow(nullptr, nullptr);
        EXPECT_TRUE(made[1]);
    }
    EXPECT_TRUE(made[1].isNull()); // freed with the problem
    // The factories are static and capture this test's locals by reference, so they are cleared
    // before those locals go away.
    for (int k = 0; k < 2; ++k)
        TTDXProblem::SetInteractionWindowFactory(TTDXInteractionWindowKind(k), {});
}
