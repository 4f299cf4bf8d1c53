// What the player says at start of a page of many parameters: every name given twice is held
// against the last one of its name, and every name the control lacks is named, however many
// and however long the names are.
#include <gtest/gtest.h>

#include "PlayerHost.h"
#include "ShownPlayer.h"
#include "StartChecks.h"

#include <QPlainTextEdit>
#include <QTextDocument>

using namespace rir;

TEST(PageParameters, APageOfManyParametersIsCheckedWhole)
{
    player::StartParams in;
    // 20,000 names of the page that the control lacks, among them names given twice, thrice
    // and twice with one value; then the arguments.
    for (int i = 0; i < 20000; ++i)
        in.params.append({QStringLiteral("Extra%1").arg(i), QStringLiteral("v")});
    in.params.insert(100, {QStringLiteral("Source"), QStringLiteral("a.xml")});
    in.params.insert(5000, {QStringLiteral("SOURCE"), QStringLiteral("b.xml")});
    in.params.insert(9000, {QStringLiteral("ShowPrint"), QStringLiteral("true")});
    in.params.append({QStringLiteral("extra7"), QStringLiteral("w")});
    in.params.append({QStringLiteral("Extra8"), QStringLiteral("v")});
    in.pageCount = in.params.size();
    in.params.append({QStringLiteral("showprint"), QStringLiteral("false")});
    in.params.append({QStringLiteral("source"), QStringLiteral("c.xml")});
    in.params.append({QStringLiteral("Source"), QStringLiteral("d.xml")});
    const player::StartReport r = player::checkStart(in);
    EXPECT_EQ(r.mistakes, (QStringList{QStringLiteral("error: Extra7=v is ignored: extra7=w, given after it, wins"),
                                       QStringLiteral("error: source=c.xml is ignored: Source=d.xml, given after it, wins")}));
    EXPECT_EQ(r.notes, (QStringList{QStringLiteral("the argument Source=d.xml takes the place of the page's Source=a.xml"),
                                    QStringLiteral("the argument Source=d.xml takes the place of the page's SOURCE=b.xml"),
                                    QStringLiteral("the argument showprint=false takes the place of the page's ShowPrint=true")}));

    // Each name the control lacks is named; a long one has no name near enough to be meant.
    const QString longName = QString(1'000'000, u'S');
    const QStringList lines = player::PlayerHost::parameterMistakes(
        {{QStringLiteral("Sorce"), QStringLiteral("p.xml")}, {longName, QStringLiteral("x")}, {QStringLiteral("Source"), QStringLiteral("p.xml")}});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("error: the control has no parameter Sorce (Source is meant?): Sorce=p.xml is ignored"));
    EXPECT_EQ(lines[1], QStringLiteral("error: the control has no parameter %1: %1=x is ignored").arg(longName));
}

// A page of 200,000 names the control lacks, and a Source: the problem shows, every name is
// said in its own line of the player's output, in the page's order, and the log window, which
// keeps the last lines, takes them in one insertion rather than one laid out a line.
TEST(PageParameters, APageOfManyUnknownNamesShowsItsProblemAndNamesEach)
{
    rirtest::ShownPlayer player;
    auto* log = player.host.findChild<QPlainTextEdit*>();
    ASSERT_NE(log, nullptr);
    int insertions = 0;
    QObject::connect(log->document(), &QTextDocument::contentsChange, log, [&insertions] { ++insertions; });
    constexpr int Names = 200000;
    com::ParamList params;
    for (int i = 0; i < Names; ++i)
        params.append({QStringLiteral("Extra%1").arg(i), QStringLiteral("v")});
    params.append({QStringLiteral("Source"), QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml")});
    ASSERT_TRUE(player.open(params));
    const QStringList named = player.lines.filter(QStringLiteral("error: the control has no parameter "));
    ASSERT_EQ(named.size(), Names);
    for (int i = 0; i < Names; i += 997)
        EXPECT_EQ(named[i], QStringLiteral("error: the control has no parameter Extra%1: Extra%1=v is ignored").arg(i));
    EXPECT_EQ(named.last(), QStringLiteral("error: the control has no parameter Extra%1: Extra%1=v is ignored").arg(Names - 1));
    // The log keeps its last lines, the last name among them.
    EXPECT_EQ(log->document()->blockCount(), player::PlayerHost::MaxLogBlocks);
    EXPECT_TRUE(log->toPlainText().contains(named.last()));
    EXPECT_LT(insertions, 100);
}
