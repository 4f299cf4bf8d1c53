// The title strip's buttons driven by mouse scripts: the right-to-left layout, hover, press
// and click (moving off cancels), double clicks that go no further, grouped buttons, menus,
// hints, the picture chosen for each state and copying buttons.
#include "graph/KvCaptionButtons.h"
#include "graph/KvGraphHintWindow.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace rir;

namespace {

// A window that counts the double clicks that reach it.
class Window : public QWidget {
public:
    int doubleClicks = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
};

struct Strip {
    Window window;
    TKvCaptionButtons* strip = new TKvCaptionButtons(&window);
    std::vector<QString> events;
    explicit Strip(int buttons = 3)
    {
        window.resize(300, 200);
        strip->setGeometry(0, 0, 300, 22);
        strip->Caption = QStringLiteral("Grapher");
        for (int i = 0; i < buttons; ++i) {
            TKvCaptionButton& b = strip->Add();
            b.Caption = QString::number(i);
            b.OnClick = [this, i](TKvCaptionButton&) { events.push_back(QStringLiteral("click %1").arg(i)); };
        }
        strip->OnClick = [this](TKvCaptionButtons&, int i) { events.push_back(QStringLiteral("Click %1").arg(i)); };
        strip->OnDblClick = [this](TKvCaptionButtons&, int i) { events.push_back(QStringLiteral("Dbl %1").arg(i)); };
        strip->OnMouseEnter = [this](TKvCaptionButtons&, int i) { events.push_back(QStringLiteral("Enter %1").arg(i)); };
        strip->OnMouseExit = [this](TKvCaptionButtons&, int i) { events.push_back(QStringLiteral("Exit %1").arg(i)); };
        window.show();
    }
    QPoint centre(int i) { return strip->Button(i).BoundsRect.center(); }
    void move(QPoint p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), strip->mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(strip, &e);
    }
    void click(int i)
    {
        move(centre(i));
        QTest::mouseClick(strip, Qt::LeftButton, {}, centre(i));
    }
};

} // namespace

TEST(CaptionButtons, LayoutFromTheRight)
{
    Strip s;
    // A 22-pixel strip has an 18-pixel row: square buttons are 20 wide, ending at 298.
    EXPECT_EQ(s.strip->ButtonRow(), QRect(0, 2, 300, 18));
    EXPECT_EQ(s.strip->Button(0).BoundsRect, QRect(278, 2, 20, 18));
    EXPECT_EQ(s.strip->Button(1).BoundsRect, QRect(258, 2, 20, 18));
    EXPECT_EQ(s.strip->Button(2).BoundsRect, QRect(238, 2, 20, 18));
    // A gap, a fixed width, a hidden button and a measured one.
    s.strip->Button(0).Visible = false;
    s.strip->Button(1).Distance = 4;
    s.strip->Button(1).Width = 30;
    s.strip->Button(2).AutoSize = true;
    s.strip->Button(2).Caption = QStringLiteral("Wide");
    s.strip->Changed();
    EXPECT_TRUE(s.strip->Button(0).BoundsRect.isEmpty());
    EXPECT_EQ(s.strip->Button(1).BoundsRect, QRect(264, 2, 30, 18));
    const int w = QFontMetrics(s.strip->Button(2).Font).horizontalAdvance(QStringLiteral("Wide")) + 8;
    EXPECT_EQ(s.strip->Button(2).BoundsRect, QRect(264 - w, 2, w, 18));
    EXPECT_EQ(s.strip->ButtonAt(QPoint(10, 10)), 3);
    EXPECT_EQ(s.strip->ButtonAt(QPoint(270, 10)), 1);
    // The layout follows the strip's width.
    s.strip->resize(200, 22);
    EXPECT_EQ(s.strip->Button(1).BoundsRect, QRect(164, 2, 30, 18));
}

TEST(CaptionButtons, HoverPressAndClick)
{
    Strip s;
    s.move(s.centre(1));
    EXPECT_EQ(s.strip->HotIndex(), 1);
    s.move(s.centre(0));
    s.move(QPoint(10, 10));
    EXPECT_EQ(s.events, (std::vector<QString>{"Enter 1", "Exit 1", "Enter 0", "Exit 0"}));
    EXPECT_EQ(s.strip->HotIndex(), -1);
    s.events.clear();

    // A click reports the button, then the strip with the index; the button comes up again.
    s.click(2);
    EXPECT_EQ(s.events, (std::vector<QString>{"Enter 2", "click 2", "Click 2"}));
    EXPECT_FALSE(s.strip->Button(2).Down());
    EXPECT_EQ(s.strip->PressedIndex(), -1);
    s.events.clear();

    // Pressed, moved off and released: no click.
    QTest::mousePress(s.strip, Qt::LeftButton, {}, s.centre(2));
    EXPECT_TRUE(s.strip->Button(2).Down());
    EXPECT_EQ(s.strip->PressedIndex(), 2);
    s.move(QPoint(20, 10), Qt::LeftButton);
    EXPECT_FALSE(s.strip->Button(2).Down());
    QTest::mouseRelease(s.strip, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(s.events, (std::vector<QString>{"Exit 2"}));
    s.events.clear();

    // A disabled button takes no press.
    s.strip->Button(1).Enabled = false;
    s.click(1);
    EXPECT_EQ(s.events, (std::vector<QString>{"Enter 1"}));
    // Assigning the strip's enter event leaves its click event as it was.
    s.strip->OnMouseEnter = nullptr;
    s.click(0);
    EXPECT_EQ(s.events.back(), QStringLiteral("Click 0"));
}

TEST(CaptionButtons, DoubleClickGoesNoFurther)
{
    Strip s;
    s.move(s.centre(1));
    QTest::mouseDClick(s.strip, Qt::LeftButton, {}, s.centre(1));
    EXPECT_EQ(std::count(s.events.begin(), s.events.end(), QStringLiteral("Dbl 1")), 1);
    EXPECT_EQ(s.window.doubleClicks, 0);
    int buttonDbl = 0;
    s.strip->Button(0).OnDblClick = [&](TKvCaptionButton&) { ++buttonDbl; };
    s.move(s.centre(0));
    QTest::mouseDClick(s.strip, Qt::LeftButton, {}, s.centre(0));
    EXPECT_EQ(buttonDbl, 1);
    // Off the buttons the window hears it.
    QTest::mouseDClick(s.strip, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(s.window.doubleClicks, 1);
}

TEST(CaptionButtons, GroupedButtonsStayDown)
{
    Strip s;
    s.strip->Button(0).GroupIndex = 1;
    s.strip->Button(1).GroupIndex = 1;
    s.click(0);
    EXPECT_TRUE(s.strip->Button(0).Down());
    s.click(0);
    EXPECT_TRUE(s.strip->Button(0).Down());
    s.click(1);
    EXPECT_FALSE(s.strip->Button(0).Down());
    EXPECT_TRUE(s.strip->Button(1).Down());
    // A button without a group does not touch the group.
    s.click(2);
    EXPECT_TRUE(s.strip->Button(1).Down());
    EXPECT_FALSE(s.strip->Button(2).Down());
    EXPECT_EQ(s.events, (std::vector<QString>{"Enter 0", "click 0", "Click 0", "click 0", "Click 0", "Exit 0",
                                              "Enter 1", "click 1", "Click 1", "Exit 1", "Enter 2", "click 2",
                                              "Click 2"}));
}

TEST(CaptionButtons, MenusAndHints)
{
    Strip s;
    QMenu dropDown, context;
    dropDown.addAction(QStringLiteral("Small"));
    context.addAction(QStringLiteral("About"));
    s.strip->Button(0).DropDownMenu = &dropDown;
    s.strip->Button(1).PopupMenu = &context;
    QTest::mousePress(s.strip, Qt::LeftButton, {}, s.centre(0));
    EXPECT_TRUE(dropDown.isVisible());
    EXPECT_EQ(dropDown.pos(), s.strip->mapToGlobal(s.strip->Button(0).BoundsRect.bottomLeft() + QPoint(0, 1)));
    dropDown.close();
    QTest::mouseRelease(s.strip, Qt::LeftButton, {}, s.centre(0));
    s.move(s.centre(1));
    QTest::mousePress(s.strip, Qt::RightButton, {}, s.centre(1));
    EXPECT_TRUE(context.isVisible());
    context.close();
    QTest::mouseRelease(s.strip, Qt::RightButton, {}, s.centre(1));

    // A hint shows after the pause at the button's bottom-right corner, then hides.
    s.strip->HintPause = 5;
    s.strip->HintHidePause = 30;
    s.strip->Button(2).Hint = QStringLiteral("Enlarge");
    s.strip->Button(2).ShowHint = true;
    s.strip->Button(1).Hint = QStringLiteral("Not shown");
    s.move(s.centre(2));
    EXPECT_EQ(s.strip->HintText(), QStringLiteral("Enlarge"));
    EXPECT_EQ(s.strip->HintRect().topLeft(),
              s.strip->mapToGlobal(s.strip->Button(2).BoundsRect.bottomRight() + QPoint(1, 1)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.strip->HintWindow() && s.strip->HintWindow()->isVisible(); }, 1000));
    EXPECT_EQ(s.strip->HintWindow()->Caption(), QStringLiteral("Enlarge"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.strip->HintWindow()->isVisible(); }, 1000));
    // Without ShowHint there is none; moving away hides a pending one.
    s.move(s.centre(1));
    EXPECT_TRUE(s.strip->HintText().isEmpty());
    s.move(s.centre(2));
    s.move(QPoint(10, 10));
    QTest::qWait(20);
    EXPECT_FALSE(s.strip->HintWindow()->isVisible());
}

TEST(CaptionButtons, PicturesForEachStateAndCopies)
{
    Strip s(1);
    TKvCaptionButton& b = s.strip->Button(0);
    QPixmap red(8, 8), green(8, 8), blue(8, 8), glyph(8, 8);
    red.fill(Qt::red);
    green.fill(Qt::green);
    blue.fill(Qt::blue);
    glyph.fill(Qt::black);
    s.strip->ImageList = {{red, green, blue}};
    b.ImageIndex = 0;
    b.PressedImageIndex = 1;
    b.OverImageIndex = 2;
    EXPECT_EQ(s.strip->ImageIndexFor(0), 0);
    s.move(s.centre(0));
    EXPECT_EQ(s.strip->ImageIndexFor(0), 2);
    QTest::mousePress(s.strip, Qt::LeftButton, {}, s.centre(0));
    EXPECT_EQ(s.strip->ImageIndexFor(0), 1);
    EXPECT_EQ(s.strip->FaceFor(0).toImage().pixelColor(0, 0), QColor(Qt::green));
    b.PressedImageIndex = -1;
    EXPECT_EQ(s.strip->ImageIndexFor(0), 2);
    b.OverImageIndex = -1;
    EXPECT_EQ(s.strip->ImageIndexFor(0), 0);
    QTest::mouseRelease(s.strip, Qt::LeftButton, {}, s.centre(0));
    // A glyph wins over the list; a missing list gives nothing; negative list indexes are ignored.
    b.Glyph = glyph;
    EXPECT_EQ(s.strip->FaceFor(0).toImage().pixelColor(0, 0), QColor(Qt::black));
    b.Glyph = QPixmap();
    s.strip->SetListIndex(-1);
    EXPECT_EQ(s.strip->ListIndex(), 0);
    s.strip->SetListIndex(3);
    EXPECT_TRUE(s.strip->FaceFor(0).isNull());

    // Copies take the settings and events, not the group nor the image indexes.
    b.Caption = QStringLiteral("Max");
    b.GroupIndex = 4;
    b.Width = 40;
    b.ImageIndex = 2;
    TKvCaptionButtons other;
    TKvCaptionButton& c = other.Add();
    c.Assign(b);
    EXPECT_EQ(c.Caption, QStringLiteral("Max"));
    EXPECT_EQ(c.Width, 40);
    EXPECT_EQ(c.GroupIndex, 0);
    EXPECT_EQ(c.ImageIndex, 0);
    ASSERT_TRUE(c.OnClick);
    c.OnClick(c);
    EXPECT_EQ(s.events.back(), QStringLiteral("click 0"));
    // Copying a whole strip keeps them all.
    other.AssignButtons(*s.strip);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(other.Button(0).GroupIndex, 4);

    const QByteArray dir = qgetenv("RIR_SHEET_DIR");
    if (!dir.isEmpty()) {
        Strip look;
        look.strip->Button(0).Caption = QStringLiteral("L");
        look.strip->Button(1).Caption = QStringLiteral("M");
        look.strip->Button(2).Caption = QStringLiteral("S");
        look.strip->Button(1).GroupIndex = 1;
        look.click(1);
        look.move(look.centre(2));
        look.strip->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("caption_buttons.png")));
    }
}
