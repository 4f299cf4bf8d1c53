// The navigation strip of the player serving the bundled assignment from its folder: its item
// buttons show, offscreen and in a real window under a window manager (a virtual display with
// a window manager, run when both are installed, as the window tools run the player).
#include <gtest/gtest.h>

#include "PlayerHost.h"
#include "ShownPlayer.h"
#include "common/RealWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace rir;

namespace {

// The player with the bundled assignment open at its first item.
struct AssignmentPlayer : rirtest::ShownPlayer {
    explicit AssignmentPlayer(const com::ParamList& extra = {}, QSize size = QSize(1052, 800)) : ShownPlayer(size)
    {
        EXPECT_TRUE(open(extra, QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml"))) << host.error().toStdString();
    }

    QWidget* strip() const { return host.findChild<QWidget*>(QStringLiteral("frmNavigation")); }
    QAbstractButton* endButton(const char* name) const
    {
        return strip() ? strip()->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
    }
    // The item buttons a student sees: shown, with room, inside the strip, left to right.
    QList<QAbstractButton*> shownItemButtons() const
    {
        QList<QAbstractButton*> out;
        if (!strip())
            return out;
        for (int i = 0; i < 10; ++i) {
            auto* b = strip()->findChild<QAbstractButton*>(QStringLiteral("navButton%1").arg(i));
            if (b && b->isVisible() && b->width() > 10 && strip()->rect().contains(b->geometry()))
                out << b;
        }
        return out;
    }
};

} // namespace

TEST(PlayerStrip, AFolderAssignmentListsEveryItemUnlessAnObjectiveIsGiven)
{
    {
        // The list's items are all of objective 1; the player names no objective: the first
        // page of ten shows, and Next turns to the second.
        AssignmentPlayer player;
        ASSERT_TRUE(player.strip());
        // The check below says what was shown when the wait ran out.
        (void)QTest::qWaitFor([&] { return player.shownItemButtons().size() == 10; }, 5000);
        ASSERT_EQ(player.shownItemButtons().size(), 10);
        EXPECT_EQ(player.shownItemButtons()[0]->text(), QStringLiteral("A rectangular garden"));
        QAbstractButton* next = player.endButton("btnNext");
        ASSERT_TRUE(next);
        EXPECT_TRUE(next->isEnabled());
        // Turning the page leaves the keyboard in the answer box.
        QWidget* answerBox = QApplication::focusWidget();
        EXPECT_TRUE(answerBox && player.host.isAncestorOf(answerBox));
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(player.shownItemButtons().size(), 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == answerBox; }, 2000));
    }
    {
        // A page that names an objective keeps it: no item is of objective 2, and the previous
        // button leads to the objective before.
        AssignmentPlayer player({{QStringLiteral("ObjectiveId"), QStringLiteral("2")}});
        ASSERT_TRUE(player.strip());
        EXPECT_TRUE(player.shownItemButtons().isEmpty());
        ASSERT_TRUE(player.endButton("btnPrev"));
        EXPECT_TRUE(player.endButton("btnPrev")->isEnabled());
        EXPECT_FALSE(player.endButton("btnNext")->isEnabled());
    }
}

namespace {

// What the run inside the real window checks: the buttons show at the window manager's size
// of the window and again after the window is made larger.
void checkStripInThisWindow()
{
    AssignmentPlayer player;
    ASSERT_TRUE(player.strip());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.shownItemButtons().size() == 10; }, 10000))
        << "item buttons shown: " << player.shownItemButtons().size() << ", strip width " << player.strip()->width();
    player.host.window()->resize(1200, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.strip()->width() > 900; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.shownItemButtons().size() == 10; }, 10000));
    // Next turns to the second page.
    QAbstractButton* next = player.endButton("btnNext");
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.shownItemButtons().size() == 3; }, 5000));
}

} // namespace

TEST(PlayerStrip, ShowsTheItemButtonsInARealWindowUnderAWindowManager)
{
    RIR_IN_REAL_WINDOW_WITH("1280x1024", false);
    checkStripInThisWindow();
}
