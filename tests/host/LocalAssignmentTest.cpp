// The example assignment served from its folder: the list and each item's problem file come
// through host events, and no item name reaches outside the folder.
#include "HostTestSupport.h"

#include "host/LocalAssignment.h"
#include "problem/RIRProblem.h"

#include <QDir>

using namespace rir;
using namespace rirtest;

TEST(LocalAssignment, TheExamplesOpenAsANavigationListOfTheirProblems)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanelBase(); });
    form.resize(800, 600);
    TLocalAssignment::Serve(form, QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml"));
    form.StartLoading();
    TTDXProblemPanelBase& panel = *form.Panel();
    // Every example problem is on the list and opens in the player without a message.
    const QDir examples(QStringLiteral(RIR_SOURCE_DIR "/examples"));
    const int problems = int(examples.entryList({QStringLiteral("*.xml")}, QDir::Files).size()) - 1;
    ASSERT_EQ(panel.ItemCount(), problems);
    EXPECT_EQ(panel.Items[0].Title, QStringLiteral("A rectangular garden"));
    for (int i = 0; i < problems; ++i) {
        panel.ShowListItemAt(i);
        EXPECT_EQ(panel.CurrentIndex, i);
        EXPECT_NE(panel.Problem(), nullptr) << i;
        EXPECT_EQ(panel.TryAgainButton(), nullptr) << i;
    }
    EXPECT_TRUE(boxes.messages().empty());
}

TEST(LocalAssignment, ItemNamesThatLeaveTheFolderAreNotServed)
{
    QTemporaryDir dir;
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   R"(<navigation><ex id="1" idalias="../secret.xml"/><ex id="2" idalias="/etc/passwd"/>
                                      <ex id="3" idalias="ok.xml"/><ex id="4"/></navigation>)");
    EXPECT_EQ(TLocalAssignment::ItemFile(list, 1), QString());
    EXPECT_EQ(TLocalAssignment::ItemFile(list, 2), QString());
    EXPECT_EQ(TLocalAssignment::ItemFile(list, 3), dir.filePath(QStringLiteral("ok.xml")));
    EXPECT_EQ(TLocalAssignment::ItemFile(list, 4), QString());
    EXPECT_EQ(TLocalAssignment::ItemFile(list, 5), QString());
    TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanelBase(); });
    EXPECT_THROW(TLocalAssignment::Serve(form, dir.filePath(QStringLiteral("missing.xml"))), Exception);
}
