// The navigation strip: pages of ten sharing one item, the end buttons, objective filtering
// through the panel, sizing modes and the result faces.
#include "HostTestSupport.h"

#include "host/FormNavigation.h"
#include "host/RIRProblemPanel.h"

#include <QTest>

#include <algorithm>

using namespace rir;
using namespace rirtest;

namespace {

std::vector<TTDXExerciseInfo> makeItems(int count, const QString& title = QString())
{
    std::vector<TTDXExerciseInfo> items;
    items.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        items[size_t(i)].Id = i + 1;
        items[size_t(i)].Ordinal = i;
        items[size_t(i)].Title = title.isEmpty() ? QString() : title + QString::number(i);
    }
    return items;
}

QList<int> shownOrdinals(const TFrmNavigation& nav)
{
    QList<int> out;
    for (TNavButton* b : nav.Buttons())
        if (!b->isHidden() && b->Item)
            out << b->Item->Ordinal;
    return out;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

} // namespace

TEST(NavigationStrip, TwentyFiveItemsPageInNinesAndTheLastPageDisablesNext)
{
    const auto items = makeItems(25);
    TFrmNavigation nav;
    nav.resize(700, 38);
    for (const auto& item : items)
        nav.AddItem(&item);
    nav.Layout();
    EXPECT_EQ(nav.PageCount(), 3);
    EXPECT_EQ(shownOrdinals(nav), range(0, 9));
    EXPECT_FALSE(nav.btnPrev->isEnabled());
    EXPECT_TRUE(nav.btnNext->isEnabled());
    QTest::mouseClick(nav.btnNext, Qt::LeftButton);
    EXPECT_EQ(nav.FirstOnPage(), 9);
    EXPECT_EQ(shownOrdinals(nav), range(9, 18));
    QTest::mouseClick(nav.btnNext, Qt::LeftButton);
    EXPECT_EQ(nav.FirstOnPage(), 18);
    EXPECT_EQ(shownOrdinals(nav), range(18, 24));
    EXPECT_FALSE(nav.btnNext->isEnabled());
    EXPECT_TRUE(nav.btnPrev->isEnabled());

    // Items of a later objective enable next on the last page, which then asks for it.
    int nextObjective = 0;
    nav.OnNextObjective = [&] { ++nextObjective; };
    nav.MoreAfter = true;
    nav.Layout();
    ASSERT_TRUE(nav.btnNext->isEnabled());
    EXPECT_EQ(nav.btnNext->Picture, 1);
    QTest::mouseClick(nav.btnNext, Qt::LeftButton);
    EXPECT_EQ(nextObjective, 1);
    EXPECT_EQ(nav.FirstOnPage(), 18);

    // Marking an item on another page turns to it.
    nav.SetCurrent(4);
    EXPECT_EQ(nav.Page(), 0);
    nav.SetCurrent(10);
    EXPECT_EQ(nav.Page(), 1);
}

TEST(NavigationStrip, PageOfItemFollowsTheFirstListedOrdinal)
{
    const auto items = makeItems(30);
    TFrmNavigation nav;
    for (int i = 5; i < 30; ++i)
        nav.AddItem(&items[size_t(i)]);
    const std::vector<std::pair<int, int>> cases = {{5, 0}, {6, 0}, {14, 0}, {15, 1}, {23, 1}, {24, 2}, {29, 2}};
    for (auto [ordinal, page] : cases)
        EXPECT_EQ(nav.PageOfItem(ordinal), page) << ordinal;
}

TEST(NavigationStrip, ThePanelShowsOnlyItsObjectiveAndTheEndsLeadToTheNeighbours)
{
    TTDXProblemPanel panel;
    panel.resize(882, 523);
    int prev = 0, next = 0;
    std::vector<QString> clicked;
    panel.OnPrevObjectiveCallback = [&](TTDXProblemPanelBase*, int) { ++prev; };
    panel.OnNextObjectiveCallback = [&](TTDXProblemPanelBase*) { ++next; };
    panel.OnNavItemClickCallback = [&](QObject*, const TTDXExerciseInfo& item) { clicked.push_back(item.GetCaption()); };
    int ordinal = 0;
    for (int objective : {1, 3, 3, 5}) {
        TTDXExerciseInfo item;
        item.Id = ordinal + 10;
        item.Ordinal = ordinal++;
        item.ObjectiveId = objective;
        panel.AddItem(item);
    }
    panel.ObjectiveId = 3;
    panel.CurrentIndex = 1;
    panel.RebuildNavigation();
    TFrmNavigation* nav = panel.Navigation();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(shownOrdinals(*nav), QList<int>({1, 2}));
    EXPECT_TRUE(nav->MoreBefore);
    EXPECT_TRUE(nav->MoreAfter);
    EXPECT_EQ(nav->btnPrev->Picture, 0);
    QTest::mouseClick(nav->btnPrev, Qt::LeftButton);
    QTest::mouseClick(nav->btnNext, Qt::LeftButton);
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(next, 1);
    QTest::mouseClick(nav->Buttons()[1], Qt::LeftButton);
    EXPECT_EQ(clicked, std::vector<QString>({QStringLiteral("12")}));

    // An objective no item has: no item button, and the ends still lead to the objectives
    // around it.
    panel.ObjectiveId = 4;
    panel.RebuildNavigation();
    EXPECT_TRUE(shownOrdinals(*nav).isEmpty());
    EXPECT_TRUE(nav->btnPrev->isEnabled());
    EXPECT_TRUE(nav->btnNext->isEnabled());
    QTest::mouseClick(nav->btnPrev, Qt::LeftButton);
    QTest::mouseClick(nav->btnNext, Qt::LeftButton);
    EXPECT_EQ(prev, 2);
    EXPECT_EQ(next, 2);

    // A negative objective shows every item.
    panel.ObjectiveId = -1;
    panel.RebuildNavigation();
    EXPECT_EQ(shownOrdinals(*nav), QList<int>({0, 1, 2, 3}));
    EXPECT_FALSE(nav->btnPrev->isEnabled());
}

// Filled before its width is known (a window manager sizes the window after it is made): the
// buttons are laid out again when the width comes, and whenever it changes.
TEST(NavigationStrip, TheButtonsFollowTheWidthOnceItIsKnown)
{
    const auto items = makeItems(12, QStringLiteral("Exercise "));
    QWidget top;
    auto* nav = new TFrmNavigation(&top);
    nav->setGeometry(0, 0, 0, 38);
    for (const auto& item : items)
        nav->AddItem(&item);
    nav->Layout();
    const auto roomy = [&] {
        int n = 0;
        for (TNavButton* b : nav->Buttons())
            n += !b->isHidden() && b->width() > 20 && nav->rect().contains(b->geometry());
        return n;
    };
    for (int width : {800, 1100, 500}) {
        nav->resize(width, 38);
        if (!top.isVisible()) {
            top.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return roomy() == 10; }, 2000)) << width;
        EXPECT_GE(nav->btnNext->x(), nav->Buttons()[9]->geometry().right()) << width;
        EXPECT_LE(nav->btnNext->geometry().right(), width) << width;
    }
}

TEST(NavigationStrip, SizeModesShareTheSpaceBetweenTheEndButtons)
{
    const auto items = makeItems(4, QStringLiteral("A rather long exercise title number "));
    TFrmNavigation nav;
    nav.resize(420, 38);
    for (const auto& item : items)
        nav.AddItem(&item);
    const int space = 420 - 2 * nav.btnPrev->width();

    nav.SizeModeValue = TFrmNavigation::Large;
    nav.Layout();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(nav.Buttons()[size_t(i)]->width(), space / 4);

    nav.SizeModeValue = TFrmNavigation::SizeToLargest;
    nav.Layout();
    EXPECT_EQ(nav.Buttons()[0]->width(), space / 4); // long titles shrink, all alike
    EXPECT_EQ(nav.Buttons()[3]->width(), space / 4);
    EXPECT_EQ(nav.btnNext->x(), nav.btnPrev->width() + 4 * (space / 4));

    nav.SizeModeValue = TFrmNavigation::Small;
    nav.Layout();
    EXPECT_EQ(nav.Buttons()[2]->width(), 34);
}

// Titles of mixed lengths: all as wide as the widest while n of those fit, else all alike with
// an equal share of the strip, even where the titles alone would fit at their own widths.
TEST(NavigationStrip, SizeToLargestGivesEveryButtonTheSameWidth)
{
    auto items = makeItems(4);
    const QString titles[] = {QStringLiteral("Two"), QStringLiteral("A rather long exercise title"),
                              QStringLiteral("Six"), QStringLiteral("Another rather long title here")};
    for (int i = 0; i < 4; ++i)
        items[size_t(i)].Title = titles[i];
    TFrmNavigation nav;
    for (const auto& item : items)
        nav.AddItem(&item);
    nav.SizeModeValue = TFrmNavigation::Autosize;
    nav.resize(2000, 38);
    nav.Layout();
    std::vector<int> own;
    int sum = 0;
    for (int i = 0; i < 4; ++i) {
        own.push_back(nav.Buttons()[size_t(i)]->width());
        sum += own.back();
    }
    const int widest = *std::max_element(own.begin(), own.end());
    ASSERT_LT(sum, 4 * widest);
    nav.SizeModeValue = TFrmNavigation::SizeToLargest;
    const int ends = 2 * nav.btnPrev->width();
    struct Row {
        int space;
        int width;
    };
    const Row rows[] = {
        {4 * widest + 5, widest},          // room for four of the widest
        {sum + 2, (sum + 2) / 4},           // room for the titles, not for four of the widest
        {own[0] + own[2] + 120, (own[0] + own[2] + 120) / 4},
    };
    for (const Row& row : rows) {
        nav.resize(ends + row.space, 38);
        nav.Layout();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(nav.Buttons()[size_t(i)]->width(), row.width) << row.space << " " << i;
        EXPECT_EQ(nav.Buttons()[3]->x(), nav.btnPrev->width() + 3 * row.width);
    }
}

TEST(NavigationStrip, FacesShowResultsAndTheCurrentItem)
{
    std::vector<TTDXExerciseInfo> items(5);
    const double scores[] = {-1, 1, 0.5, 0, -1};
    for (int i = 0; i < 5; ++i) {
        items[size_t(i)].Ordinal = i;
        items[size_t(i)].Points = 1;
        items[size_t(i)].LastCorrect = scores[i];
    }
    items[4].InProgress = 1;
    TFrmNavigation nav;
    nav.resize(500, 38);
    for (const auto& item : items)
        nav.AddItem(&item);
    nav.SetCurrent(1);
    QList<int> faces;
    for (int i = 0; i < 5; ++i)
        faces << nav.Buttons()[size_t(i)]->FaceIndex();
    EXPECT_EQ(faces, QList<int>({1, 2 + 5, 4, 3, 0}));
    // A test being taken shows only tried and untried.
    nav.TestMode = true;
    faces.clear();
    for (int i = 0; i < 5; ++i)
        faces << nav.Buttons()[size_t(i)]->FaceIndex();
    EXPECT_EQ(faces, QList<int>({1, 0 + 5, 0, 0, 1}));
}

// A title of any length: the strip measures and draws only what it can show, in every size
// mode, and its hint holds only the beginning of the full title; the item keeps both whole.
// Titles that fit keep the widths they have always had.
TEST(NavigationStrip, ATitleOfAnyLengthShowsOnlyWhatTheStripHolds)
{
    const QString word = QStringLiteral("Exercise ");
    const QString huge = word.repeated(800'000); // 7.2 MB of text
    struct Row {
        const char* name;
        QString title;
        bool fits; // in the strip
        bool cut;  // past the characters shown
    };
    const Row rows[] = {
        {"short", QStringLiteral("Two"), true, false},
        {"fits", QStringLiteral("A rather long exercise title"), true, false},
        {"wider than the strip", word.repeated(30), false, false},
        {"3,000 characters", word.repeated(334), false, true},
        {"7 MB", huge, false, true},
    };
    const int width = 600;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto items = makeItems(2);
        items[0].Title = row.title;
        items[0].FullTitle = row.title + row.title;
        TFrmNavigation nav;
        nav.Hints = true;
        nav.resize(width, 38);
        for (const auto& item : items)
            nav.AddItem(&item);
        const int space = width - 2 * nav.btnPrev->width();
        TNavButton* b = nav.Buttons()[0];
        for (int mode : {TFrmNavigation::Autosize, TFrmNavigation::Small, TFrmNavigation::Large,
                         TFrmNavigation::SizeToLargest}) {
            SCOPED_TRACE(mode);
            nav.SizeModeValue = mode;
            nav.Layout();
            EXPECT_LE(b->width(), space);
            EXPECT_LE(b->text().size(), TTDXExerciseInfo::MaxShownTitle + 3);
            EXPECT_TRUE(b->text().startsWith(row.title.left(100)));
            EXPECT_LE(b->toolTip().size(), TTDXExerciseInfo::MaxShownTitle + 3);
            EXPECT_TRUE(b->toolTip().startsWith(row.title.left(100)));
            // The button paints at its size, the title cut with an ellipsis where it ends.
            const QImage shot = b->grab().toImage();
            EXPECT_EQ(shot.size(), b->size());
        }
        nav.SizeModeValue = TFrmNavigation::Autosize;
        nav.Layout();
        if (row.fits) {
            QFont f = b->font();
            f.setStyleStrategy(QFont::NoAntialias);
            f.setHintingPreference(QFont::PreferFullHinting);
            EXPECT_EQ(b->width(), std::max(10 + QFontMetrics(f).horizontalAdvance(row.title) + 10, 34));
            EXPECT_EQ(b->text(), row.title);
            EXPECT_EQ(b->toolTip(), items[0].FullTitle);
        } else {
            EXPECT_EQ(b->width(), space);
            EXPECT_EQ(b->text().endsWith(QStringLiteral("...")), row.cut);
        }
        EXPECT_EQ(items[0].Title.size(), row.title.size());
        // A box or a log line names the item by the title's first hundred characters.
        EXPECT_EQ(items[0].NamingTitle(), row.title.size() <= 100 ? row.title : row.title.left(100) + QStringLiteral("..."));
    }
}
