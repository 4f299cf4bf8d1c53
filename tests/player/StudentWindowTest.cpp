// The player's window worked as a student works it: in-process (the control library loaded as
// the player loads it), in a real window on a virtual display under a window manager, with
// real keys and clicks sent through the X server: the keyboard after a post, the scroll bar of
// the problem view, and the answer boxes on a small screen.
#include <gtest/gtest.h>

#include "ShownPlayer.h"
#include "TestServer.h"
#include "common/RealWindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

using namespace rir;
using namespace rirtest;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

// A problem of one step: "One plus one is", an answer box whose answer is 2, and lines of
// text after it (a statement longer than the view with many).
QByteArray answerProblem(int linesAfter = 0, const QByteArray& kind = "exercise")
{
    QByteArray lines;
    for (int i = 0; i < linesAfter; ++i)
        lines += "<text>Line " + QByteArray::number(i) + " of a statement longer than the view.</text>";
    return "<rir><meta name=\"problemtype\" value=\"" + kind + "\"/>"
           "<objects><field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field></objects>"
           "<windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>One plus one is </text>"
           "<control br=\"0\">f</control>" + lines + "</document></rvxml></step></window></windows>"
           "<layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>";
}

// The same question as a socratic problem: a hint after a wrong answer, the end after a right one.
QByteArray socraticProblem()
{
    return "<rir><meta name=\"problemtype\" value=\"socratic\"/>"
           "<objects><field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field></objects>"
           "<windows><window name=\"w\"><step name=\"q\"><rvxml><document><text>One plus one is </text>"
           "<control br=\"0\">f</control></document></rvxml><socratic navto=\"done\">"
           "<hint text=\"Count on your fingers.\" summary=\"Count\" nav=\"done\" points=\"10\"/></socratic></step>"
           "<step name=\"done\"><rvxml><document><text>Well done.</text></document></rvxml></step></window></windows>"
           "<layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"q\"/></controller></rir>";
}

// The feedback popup (of a wrong or a right answer), when one shows.
QWidget* shownPopup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->inherits("rir::TfrmPopupMsg") || w->inherits("rir::TfrmPopupCorrect")))
            return w;
    return nullptr;
}

// Runs `act` each time `shown` answers a window not acted on before, from whatever loop runs
// then (a popup's own): a student's answer to each window the control waits for. It acts once
// the window has the keyboard (a key sent while the window manager still gives it elsewhere is
// lost), and again while the window still stands a few seconds later.
class WhenShown {
public:
    WhenShown(std::function<QWidget*()> shown, std::function<void()> act)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, shown, act] {
            QWidget* window = shown();
            if (!window)
                return;
            if (m_seen != window) {
                m_seen = window;
                m_seenSince.start();
            }
            // A window the window manager never makes active is acted on all the same.
            if (!window->isActiveWindow() && m_seenSince.elapsed() < 2000)
                return;
            if (m_actedOn == window && m_actedSince.elapsed() < 3000)
                return;
            m_actedOn = window;
            m_actedSince.start();
            act();
        });
        m_poll.start(100);
    }

private:
    QTimer m_poll;
    QPointer<QWidget> m_seen;
    QElapsedTimer m_seenSince;
    QPointer<QWidget> m_actedOn;
    QElapsedTimer m_actedSince;
};

// The problem's frame round a widget of it: the outermost view of the control above it.
QAbstractScrollArea* frameViewOf(QWidget* w)
{
    QAbstractScrollArea* frame = nullptr;
    for (; w; w = w->parentWidget())
        if (w->inherits("rir::TCustomRichView"))
            frame = static_cast<QAbstractScrollArea*>(w);
    return frame;
}

// The part of the screen where the frame round `w` shows its text.
QRect seenPart(QWidget* w)
{
    QAbstractScrollArea* frame = frameViewOf(w);
    return frame ? QRect(frame->viewport()->mapToGlobal(QPoint(0, 0)), frame->viewport()->size()) : QRect();
}

// Whether the widget shows whole in its frame.
bool inSight(QWidget* w)
{
    return w && w->isVisible() && seenPart(w).contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

// The red arrow when it shows: its point stands inside the frame's shown part, left of it.
QWidget* shownArrow(const ShownPlayer& player)
{
    auto* arrow = player.host.findChild<QWidget*>(QStringLiteral("pnlArrowMarker"));
    return arrow && arrow->isVisible() ? arrow : nullptr;
}

// Whether the red arrow shows beside the box: left of the frame's shown part, level with the box.
bool arrowBeside(const ShownPlayer& player, QWidget* box)
{
    QWidget* arrow = shownArrow(player);
    if (!arrow || !box)
        return false;
    const QRect seen = seenPart(box);
    const QPoint middle = arrow->mapToGlobal(arrow->rect().center());
    const int boxTop = box->mapToGlobal(QPoint(0, 0)).y();
    return middle.y() >= seen.top() && middle.y() <= seen.bottom() && middle.x() < seen.left() && middle.y() >= boxTop
           && middle.y() < boxTop + box->height();
}

// The value an object of the shown problem holds in the problem's review data (an answer box's
// answer as it stands); none when the data do not name the object or give it no value.
std::optional<QString> reviewValue(ShownPlayer& player, const char* name)
{
    // The console line doubles the quotes of the text it answers.
    const QString data = player.host.runLine(QStringLiteral("ReviewData"));
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral(R"(<data [^>]*name="+%1"+[^>]*>)").arg(QLatin1String(name))).match(data);
    const QRegularExpressionMatch value = QRegularExpression(QStringLiteral(R"re(value=""([^"]*)"")re")).match(found.captured());
    if (!found.hasMatch() || !value.hasMatch())
        return std::nullopt;
    return value.captured(1);
}

// The choice a drop-down fill-in of the shown problem holds (its index in the document), from
// the problem's review data; -1 for none, -2 when the data do not name the fill-in.
int fillInValue(ShownPlayer& player, const char* name)
{
    bool number = false;
    const int index = reviewValue(player, name).value_or(QString()).toInt(&number);
    return number ? index : -2;
}

// Moves to the item by its id and waits until it has loaded.
bool showItem(ShownPlayer& player, int item)
{
    const qsizetype loads = player.count(QStringLiteral("event OnProblemLoaded()"));
    player.host.runLine(QStringLiteral("ExerciseId = %1").arg(item));
    return QTest::qWaitFor([&] { return player.count(QStringLiteral("event OnProblemLoaded()")) > loads; }, 20000);
}

// Clicks the item's button on the navigation strip and waits until the item has loaded.
bool clickStripItem(ShownPlayer& player, const XInput& x, int index)
{
    QWidget* strip = player.host.findChild<QWidget*>(QStringLiteral("frmNavigation"));
    QAbstractButton* b = strip ? strip->findChild<QAbstractButton*>(QStringLiteral("navButton%1").arg(index)) : nullptr;
    if (!b)
        return false;
    const qsizetype loads = player.count(QStringLiteral("event OnProblemLoaded()"));
    x.click(b->mapToGlobal(b->rect().center()));
    return QTest::qWaitFor([&] { return player.count(QStringLiteral("event OnProblemLoaded()")) > loads; }, 20000);
}

} // namespace

// After a post to the course server the keyboard is back where the student was in the control,
// with OnActivate as when the student clicks back in: Enter moves on (a similar exercise, the
// next item), and nothing typed goes into the console line, which takes the keyboard only when
// clicked.
TEST(StudentWindow, AfterAPostTheKeyboardIsBackInTheControlAndEnterMovesOn)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    TestServer server;
    server.route("POST", "/post", [](const httplib::Request&, httplib::Response& res) { res.set_content("OK", "text/plain"); });
    server.start();
    QTemporaryDir dir;
    const QString one = writeFile(dir, QStringLiteral("one.xml"), answerProblem());
    const QString socratic = writeFile(dir, QStringLiteral("socratic.xml"), socraticProblem());
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<navigation><ex id=\"1\" idalias=\"one.xml\"/><ex id=\"2\" idalias=\"one.xml\"/></navigation>");
    const com::ParamList submit{{QStringLiteral("SubmitURL"), server.url(QStringLiteral("/post"))}};
    const struct {
        const char* name;
        com::ParamList params;
        QString assignment;
    } rows[] = {
        {"a single problem", {{QStringLiteral("Source"), one}}, QString()},
        {"an item of an assignment", {}, list},
        {"a socratic problem", {{QStringLiteral("Source"), socratic}}, QString()},
    };
    const XInput x;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ShownPlayer player;
        ASSERT_TRUE(player.open(row.params + submit, row.assignment)) << player.lines.join(u'\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.inControl(QApplication::focusWidget()); }, 5000));
        const size_t posts = server.requestCount();
        // The popup of the right answer waits in a loop of its own: Enter closes it from there.
        const WhenShown closing(shownPopup, [&] { x.key(QStringLiteral("Return")); });
        x.type(QStringLiteral("2"));
        x.key(QStringLiteral("Return"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() > posts; }, 20000));
        const auto posted = [&] {
            return std::find_if(player.lines.cbegin(), player.lines.cend(),
                                [](const QString& l) { return l.startsWith(QStringLiteral("event OnResultsPosted(")); });
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return posted() != player.lines.cend(); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::find(posted(), player.lines.cend(), QStringLiteral("event OnActivate()"))
                                                      != player.lines.cend(); },
                                    5000))
            << player.lines.join(u'\n').toStdString();
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(player.inControl(focus)) << (focus ? focus->metaObject()->className() : "no widget");
        // Enter moves on.
        const qsizetype loads = player.count(QStringLiteral("event OnProblemLoaded()"));
        x.key(QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.count(QStringLiteral("event OnProblemLoaded()")) > loads; }, 20000))
            << player.lines.join(u'\n').toStdString();
        auto* console = player.host.findChild<QLineEdit*>(QStringLiteral("console"));
        ASSERT_TRUE(console);
        EXPECT_TRUE(console->text().isEmpty()) << console->text().toStdString();
    }
}

namespace {

// The place of a part of a scroll bar (its groove, its thumb) as its style gives it.
QRect partOf(QScrollBar* bar, QStyle::SubControl part)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    opt.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

// The thumb of a scroll bar as the student sees it on the screen: along the middle of the
// groove, the stretch drawn darker than the groove's lightest part (top and bottom, or left
// and right, in the bar's coordinates); empty when none.
QRect seenThumb(QScrollBar* bar)
{
    const QRect groove = partOf(bar, QStyle::SC_ScrollBarGroove);
    const QImage picture = screenPicture(QRect(bar->mapToGlobal(groove.topLeft()), groove.size()));
    if (picture.isNull())
        return QRect();
    const int x = picture.width() / 2;
    std::vector<int> lightness;
    for (int y = 0; y < picture.height(); ++y)
        lightness.push_back(qGray(picture.pixel(x, y)));
    const int lightest = *std::max_element(lightness.begin(), lightness.end());
    int best = -1, bestLength = 0;
    for (int y = 0; y < int(lightness.size());) {
        int end = y;
        while (end < int(lightness.size()) && lightness[size_t(end)] < lightest - 12)
            ++end;
        if (end - y > bestLength) {
            best = y;
            bestLength = end - y;
        }
        y = std::max(end, y + 1);
    }
    return best < 0 ? QRect() : QRect(groove.left(), groove.top() + best, groove.width(), bestLength);
}

} // namespace

// The problem view's scroll bar as the student sees it: at the top of the text its thumb stands
// at the top of the bar, at the end at the bottom, and a drag of the thumb moves the text the
// same way as the mouse.
TEST(StudentWindow, TheScrollBarsThumbStandsWhereTheViewIsAndADragMovesItTheSameWay)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    const QString tall = writeFile(dir, QStringLiteral("tall.xml"), answerProblem(120));
    ShownPlayer player;
    ASSERT_TRUE(player.open({{QStringLiteral("Source"), tall}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.inControl(QApplication::focusWidget()); }, 5000));
    QAbstractScrollArea* frame = frameViewOf(QApplication::focusWidget());
    ASSERT_TRUE(frame);
    QScrollBar* bar = frame->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 0; }, 5000));
    const XInput x;
    const auto settle = [] { QTest::qWait(300); };
    settle();
    ASSERT_EQ(bar->value(), 0);
    const auto matches = [](const QRect& seen, const QRect& place) {
        return !seen.isEmpty() && std::abs(seen.top() - place.top()) <= 3 && std::abs(seen.bottom() - place.bottom()) <= 3;
    };
    QRect seen = seenThumb(bar);
    EXPECT_TRUE(matches(seen, partOf(bar, QStyle::SC_ScrollBarSlider))) << "at the top: seen " << seen.top() << ".." << seen.bottom()
                                                   << ", the thumb's place " << partOf(bar, QStyle::SC_ScrollBarSlider).top() << ".."
                                                   << partOf(bar, QStyle::SC_ScrollBarSlider).bottom();

    // A drag of the thumb 80 pixels down: the text moves down with it, as far as the thumb.
    const QPoint from = bar->mapToGlobal(seen.center());
    x.drag(from, from + QPoint(0, 80));
    settle();
    EXPECT_GT(bar->value(), 0);
    const QRect dragged = seenThumb(bar);
    EXPECT_NEAR(dragged.top() - seen.top(), 80, 4) << "seen " << dragged.top() << ".." << dragged.bottom();
    EXPECT_TRUE(matches(dragged, partOf(bar, QStyle::SC_ScrollBarSlider)));

    // The wheel takes the text to its end: the thumb stands at the bottom.
    x.wheel(frame->viewport()->mapToGlobal(frame->viewport()->rect().center()), 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
    settle();
    seen = seenThumb(bar);
    EXPECT_TRUE(matches(seen, partOf(bar, QStyle::SC_ScrollBarSlider))) << "at the end: seen " << seen.top() << ".." << seen.bottom()
                                                   << ", the thumb's place " << partOf(bar, QStyle::SC_ScrollBarSlider).top() << ".."
                                                   << partOf(bar, QStyle::SC_ScrollBarSlider).bottom();
    // Dragged up from there, the text moves up.
    const int before = bar->value();
    const QPoint at = bar->mapToGlobal(seen.center());
    x.drag(at, at - QPoint(0, 80));
    settle();
    EXPECT_LT(bar->value(), before);
    EXPECT_NEAR(seenThumb(bar).top() - seen.top(), -80, 4);
}

// The player's log draws its scroll bar as the frames draw theirs: the stretch the student sees
// darker than the groove is the thumb, where the log stands.
TEST(StudentWindow, ThePlayersLogShowsItsThumbDarkerThanItsGroove)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    const QString one = writeFile(dir, QStringLiteral("one.xml"), answerProblem());
    ShownPlayer player;
    ASSERT_TRUE(player.open({{QStringLiteral("Source"), one}}));
    for (int i = 0; i < 30; ++i)
        player.host.runLine(QStringLiteral("ProblemState"));
    auto* log = player.host.findChild<QPlainTextEdit*>();
    ASSERT_TRUE(log);
    QScrollBar* bar = log->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 0; }, 5000));
    QTest::qWait(300);
    const QRect seen = seenThumb(bar), place = partOf(bar, QStyle::SC_ScrollBarSlider);
    EXPECT_TRUE(!seen.isEmpty() && std::abs(seen.top() - place.top()) <= 3 && std::abs(seen.bottom() - place.bottom()) <= 3)
        << "seen " << seen.top() << ".." << seen.bottom() << ", the thumb's place " << place.top() << ".." << place.bottom();
}

// On a 1024 x 768 screen the frame of the bundled items is shorter than their text: the box
// that has the keyboard is scrolled into sight when it gets the keyboard and as the student
// types, and the red arrow stands beside it inside the frame, or is not drawn while the box is
// out of sight.
TEST(StudentWindow, OnASmallScreenTheBoxWithTheKeyboardShowsWhereTheStudentTypes)
{
    RIR_IN_REAL_WINDOW("1024x768");
    ShownPlayer player(std::nullopt);
    ASSERT_TRUE(player.open({}, QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml")));
    const XInput x;
    const auto show = [&](int item) { return showItem(player, item); };
    const auto arrowBeside = [&](QWidget* box) { return ::arrowBeside(player, box); };

    // Item 7, a budget in charts: its answer box stands below two charts.
    ASSERT_TRUE(show(7));
    QWidget* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.inControl(box = QApplication::focusWidget()); }, 5000));
    QAbstractScrollArea* frame = frameViewOf(box);
    ASSERT_TRUE(frame);
    ASSERT_GT(frame->verticalScrollBar()->maximum(), 0) << "the frame holds the whole text: nothing to show";
    EXPECT_TRUE(QTest::qWaitFor([&] { return inSight(box); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrowBeside(box); }, 5000));
    // The wheel takes the text back to its top: the box goes out of sight, and its arrow.
    x.wheel(frame->viewport()->mapToGlobal(QPoint(frame->viewport()->width() / 2, 40)), -20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->verticalScrollBar()->value() == 0; }, 5000));
    ASSERT_FALSE(inSight(box));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownArrow(player) == nullptr; }, 5000));
    // What the student types shows, in the box brought into sight.
    x.type(QStringLiteral("400"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inSight(box); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrowBeside(box); }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), box);

    // Item 9, seedling heights: the choice of the first step answered (each choice in turn
    // until one leads on), the essay of the second step has the keyboard and what is typed.
    ASSERT_TRUE(show(9));
    QWidget* choices = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (choices = QApplication::focusWidget()) && choices->inherits("rir::TTDXMCControl"); }, 5000));
    auto* check = player.host.findChild<QAbstractButton*>(QStringLiteral("btnCheckAnswer"));
    ASSERT_TRUE(check);
    QList<QAbstractButton*> glyphs;
    for (QAbstractButton* b : choices->findChildren<QAbstractButton*>())
        if (b->inherits("rir::TTDXMCGlyphButton"))
            glyphs << b;
    ASSERT_EQ(glyphs.size(), 4);
    const auto essay = [&] {
        QWidget* f = QApplication::focusWidget();
        while (f && !f->inherits("rir::TTDXEssayControl"))
            f = f->parentWidget();
        return f;
    };
    const WhenShown closing(shownPopup, [&] { x.key(QStringLiteral("Return")); });
    for (QAbstractButton* glyph : std::as_const(glyphs)) {
        if (!glyph->isEnabled())
            continue;
        x.click(glyph->mapToGlobal(glyph->rect().center()));
        x.click(check->mapToGlobal(check->rect().center()));
        if (QTest::qWaitFor([&] { return essay() != nullptr; }, 3000))
            break;
    }
    ASSERT_TRUE(essay()) << player.lines.join(u'\n').toStdString();
    QWidget* typing = QApplication::focusWidget();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inSight(essay()); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrowBeside(essay()); }, 5000));
    const QString before = player.host.runLine(QStringLiteral("ReviewData"));
    x.type(QStringLiteral("The curve fits"));
    QTest::qWait(300);
    EXPECT_EQ(QApplication::focusWidget(), typing);
    const QString after = player.host.runLine(QStringLiteral("ReviewData"));
    EXPECT_TRUE(after.contains(QStringLiteral("The curve fits"))) << after.toStdString();
    EXPECT_FALSE(before.contains(QStringLiteral("The curve fits")));
}

// While "Please try again." shows beside the problem, a click on the popup gives it its keys,
// and a click on the console line gives the line the keyboard, as the README says to: the line
// typed there runs, and the popup stays shown. A click on Check Answer then checks again, and
// the popup of that check has the keyboard: its Enter closes it.
TEST(StudentWindow, UnderAFeedbackPopupTheConsoleLineClickedRunsTheLineTyped)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    const QString one = writeFile(dir, QStringLiteral("one.xml"), answerProblem());
    ShownPlayer player;
    ASSERT_TRUE(player.open({{QStringLiteral("Source"), one}})) << player.lines.join(u'\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.inControl(QApplication::focusWidget()); }, 5000));
    const XInput x;
    x.type(QStringLiteral("5"));
    x.key(QStringLiteral("Return"));
    QPointer<QWidget> popup;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (popup = shownPopup()) && popup->isActiveWindow(); }, 10000));
    // Its picture at the top.
    x.click(popup->mapToGlobal(QPoint(popup->width() / 2, 10)));
    QTest::qWait(500);
    EXPECT_TRUE(popup->isActiveWindow());
    auto* console = player.host.findChild<QLineEdit*>(QStringLiteral("console"));
    ASSERT_TRUE(console);
    x.click(console->mapToGlobal(console->rect().center()));
    // The student looks at the line before typing: whatever the click set going is over.
    QTest::qWait(1000);
    x.type(QStringLiteral("ProblemType"));
    x.key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.count(QStringLiteral("ProblemType -> \"exercise\"")) == 1; }, 10000))
        << player.lines.join(u'\n').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), console);
    ASSERT_TRUE(popup && shownPopup() == popup);
    auto* check = player.host.findChild<QAbstractButton*>(QStringLiteral("btnCheckAnswer"));
    ASSERT_TRUE(check);
    x.click(check->mapToGlobal(check->rect().center()));
    QPointer<QWidget> again;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (again = shownPopup()) && again != popup; }, 10000));
    QTest::qWait(1000);
    EXPECT_TRUE(again->isActiveWindow());
    x.key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([] { return shownPopup() == nullptr; }, 5000));
}

// Ctrl+Tab out of an essay that is its step's only answer leaves the keyboard among the
// control's widgets: the player's log and console line, and the scroll area round the
// control, take it only when clicked, so nothing typed next goes to them.
TEST(StudentWindow, AfterCtrlTabOutOfTheOnlyEssayTheKeysStayInTheControl)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    const QString essay = writeFile(dir, QStringLiteral("essay.xml"),
                                    "<rir><objects><essay name=\"why\"/></objects><windows><window name=\"w\"><step name=\"a\">"
                                    "<rvxml><document><text>Explain.</text><control>why</control></document></rvxml></step>"
                                    "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
                                    "<controller><display step=\"a\"/></controller></rir>");
    ShownPlayer player;
    ASSERT_TRUE(player.open({{QStringLiteral("Source"), essay}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.inControl(QApplication::focusWidget()); }, 5000));
    const XInput x;
    x.type(QStringLiteral("abc"));
    const qsizetype deactivated = player.count(QStringLiteral("event OnDeactivate()"));
    for (int i = 0; i < 2; ++i) {
        x.key(QStringLiteral("ctrl+Tab"));
        x.type(QStringLiteral("xyz"));
        QTest::qWait(200);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(player.inControl(focus)) << i << ": " << (focus ? focus->metaObject()->className() : "no widget");
    }
    EXPECT_EQ(player.count(QStringLiteral("event OnDeactivate()")), deactivated);
    auto* console = player.host.findChild<QLineEdit*>(QStringLiteral("console"));
    ASSERT_TRUE(console);
    EXPECT_TRUE(console->text().isEmpty()) << console->text().toStdString();
}

// On a 1024 x 768 screen the bundled multiple choice is worked with real keys alone: the box of
// the answer with the keyboard shows its mark on the screen, the arrow keys move it, Space
// picks, Enter moves on to the other choice while it is empty, and Shift+Tab comes back.
TEST(StudentWindow, AMultipleChoiceIsWorkedWithRealKeys)
{
    RIR_IN_REAL_WINDOW("1024x768");
    ShownPlayer player(std::nullopt);
    ASSERT_TRUE(player.open({{QStringLiteral("Source"), QStringLiteral(RIR_SOURCE_DIR "/examples/multiple-choice.xml")}}));
    const XInput x;
    QWidget* first = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (first = QApplication::focusWidget()) && first->inherits("rir::TTDXMCControl"); }, 5000));
    // The answers' boxes of a choice, in the order shown.
    const auto boxes = [](QWidget* choice) {
        QList<QAbstractButton*> shown(4, nullptr);
        for (QAbstractButton* b : choice->findChildren<QAbstractButton*>())
            if (b->inherits("rir::TTDXMCGlyphButton") && b->property("position").toInt() < 4)
                shown[b->property("position").toInt()] = b;
        return shown;
    };
    // The box whose mark the screen shows (a frame of the highlight colour along its top), -1 for none.
    const auto marked = [&](QWidget* choice) {
        int at = -1;
        const QList<QAbstractButton*> shown = boxes(choice);
        for (int p = 0; p < shown.size(); ++p) {
            const QImage seen = screenPicture(QRect(shown[p]->mapToGlobal(QPoint(0, 0)), shown[p]->size()));
            if (!seen.isNull() && seen.pixelColor(seen.width() / 2, 0) == QColor(71, 116, 207))
                at = at == -1 ? p : -2;
        }
        return at;
    };
    ASSERT_FALSE(boxes(first).contains(nullptr));
    EXPECT_TRUE(QTest::qWaitFor([&] { return marked(first) == 0; }, 5000));
    x.key(QStringLiteral("Right"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return marked(first) == 1; }, 5000));
    x.key(QStringLiteral("Down"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return marked(first) == 3; }, 5000));
    x.key(QStringLiteral("space"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes(first)[3]->isChecked(); }, 5000));
    x.key(QStringLiteral("Return"));
    QWidget* second = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (second = QApplication::focusWidget()) && second != first && second->inherits("rir::TTDXMCControl"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return marked(first) == -1 && second && marked(second) == 0; }, 5000));
    x.key(QStringLiteral("shift+Tab"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == first && marked(first) == 3; }, 5000));
    // A click on the box of an answer in another row picks it, and the mark and the red arrow
    // go to it; a click on the text of an answer in the row before brings them back there.
    const auto answerOf = [](QWidget* part) {
        while (part && !part->inherits("rir::TTDXMCAnswerPanel"))
            part = part->parentWidget();
        return part;
    };
    QAbstractButton* clicked = boxes(first)[0];
    QWidget* answer = answerOf(clicked);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(arrowBeside(player, answer)) << "the arrow points at the row of the answer with the keyboard";
    x.click(clicked->mapToGlobal(clicked->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked->isChecked() && marked(first) == 0; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrowBeside(player, answer); }, 5000));
    answer = answerOf(boxes(first)[3]);
    QWidget* text = nullptr;
    for (QWidget* w : answer->findChildren<QWidget*>())
        if (w->property("position").isValid() && !qobject_cast<QAbstractButton*>(w))
            text = w;
    ASSERT_TRUE(text);
    x.click(text->mapToGlobal(QPoint(4, text->height() / 2)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return marked(first) == 3; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrowBeside(player, answer); }, 5000));
    EXPECT_TRUE(clicked->isChecked()) << "a click on the text picks nothing";
}

// On a 1024 x 768 screen at a scale of 2 (512 x 384 to the window) the player's window fits the
// screen with its log and console line, and what does not show of the control is scrolled to
// with the bars of its area: Check Answer below, clicked there, and Submit Work right of it.
TEST(StudentWindow, AtScaleTwoOnASmallScreenTheWindowFitsAndTheControlScrolls)
{
    RIR_IN_REAL_WINDOW_AT_SCALE("1024x768", "2");
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("one.xml"), answerProblem());
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<HomeworkResults><ex id=\"1\" idalias=\"one.xml\"/><ex id=\"2\" idalias=\"one.xml\"/>"
                                   "</HomeworkResults>");
    ShownPlayer player(std::nullopt);
    ASSERT_TRUE(player.open({}, list)) << player.lines.join(u'\n').toStdString();
    QScreen* screen = player.host.screen();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->devicePixelRatio(), 2.0);
    const QRect free = screen->availableGeometry();
    const auto onScreen = [&](QWidget* w) { return free.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())); };
    // The window's least size fits, and the window opened on the screen whole, frame and all.
    EXPECT_LE(player.host.minimumSizeHint().width(), free.width());
    EXPECT_LE(player.host.minimumSizeHint().height(), free.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return free.contains(player.host.frameGeometry()); }, 5000))
        << "the window " << player.host.frameGeometry().width() << " x " << player.host.frameGeometry().height()
        << " on a screen of " << free.width() << " x " << free.height();
    auto* log = player.host.findChild<QPlainTextEdit*>();
    auto* console = player.host.findChild<QLineEdit*>(QStringLiteral("console"));
    ASSERT_TRUE(log && console);
    EXPECT_TRUE(onScreen(log));
    EXPECT_TRUE(onScreen(console));

    // Real clicks land on the screen's pixels: twice the window's points.
    const XInput x;
    const auto click = [&](QWidget* w, QPoint at) { x.click((QPointF(w->mapToGlobal(at)) * screen->devicePixelRatio()).toPoint()); };
    auto* area = player.host.findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    const auto inSightOfArea = [&](QWidget* w) {
        const QRect seen(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        return w->isVisible() && seen.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())) && onScreen(w);
    };
    // Clicks on a bar past its thumb, page by page, to its end.
    const auto scrollToEnd = [&](QScrollBar* bar) {
        for (int i = 0; i < 20 && bar->value() < bar->maximum(); ++i) {
            const bool down = bar->orientation() == Qt::Vertical;
            click(bar, down ? QPoint(bar->width() / 2, bar->height() - bar->width() - 4)
                            : QPoint(bar->width() - bar->height() - 4, bar->height() / 2));
            QTest::qWait(100);
        }
        return bar->value() == bar->maximum();
    };
    auto* check = player.host.findChild<QAbstractButton*>(QStringLiteral("btnCheckAnswer"));
    auto* submit = player.host.findChild<QAbstractButton*>(QStringLiteral("btnSubmitWork"));
    ASSERT_TRUE(check && submit);
    ASSERT_FALSE(inSightOfArea(check)) << "the control shows whole: nothing to scroll";
    ASSERT_TRUE(scrollToEnd(area->verticalScrollBar()));
    ASSERT_TRUE(inSightOfArea(check));
    // The answer typed where the keyboard is, Check Answer clicked where it now shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.inControl(QApplication::focusWidget()); }, 5000));
    x.type(QStringLiteral("2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->isEnabled(); }, 5000));
    const WhenShown closing(shownPopup, [&] { x.key(QStringLiteral("Return")); });
    click(check, check->rect().center());
    auto* next = player.host.findChild<QAbstractButton*>(QStringLiteral("btnNextExercise"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(QTest::qWaitFor([&] { return next->isVisible(); }, 20000)) << "Check Answer clicked: the item is done";
    ASSERT_TRUE(scrollToEnd(area->horizontalScrollBar()));
    EXPECT_TRUE(inSightOfArea(submit));
}

// In a homework the red arrow stands beside the box with the keyboard in every item the student
// moves to, by Enter on a finished item, by Next Exercise and by a click on the strip, and stays
// there after every key: typing, an arrow key in a multiple choice, Enter, Tab, a letter or
// Down at a drop-down. (The items left are kept, and their boxes are gone from the screen.)
TEST(StudentWindow, InAHomeworkTheArrowFollowsTheKeyboardInEveryItemMovedTo)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("one.xml"), answerProblem());
    writeFile(dir, QStringLiteral("two.xml"), answerProblem());
    for (const char* example : {"multiple-choice.xml", "fill-in-essay.xml"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(RIR_SOURCE_DIR "/examples/") + QLatin1String(example), dir.filePath(QLatin1String(example))));
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<HomeworkResults><ex id=\"1\" idalias=\"one.xml\"/><ex id=\"2\" idalias=\"two.xml\"/>"
                                   "<ex id=\"3\" idalias=\"multiple-choice.xml\"/><ex id=\"4\" idalias=\"fill-in-essay.xml\"/>"
                                   "</HomeworkResults>");
    ShownPlayer player;
    ASSERT_TRUE(player.open({}, list)) << player.lines.join(u'\n').toStdString();
    const XInput x;
    // The popup of the right answer waits in a loop of its own: Enter closes it from there.
    const WhenShown closing(shownPopup, [&] { x.key(QStringLiteral("Return")); });
    const auto loads = [&] { return player.count(QStringLiteral("event OnProblemLoaded()")); };
    const auto button = [&](const char* name) { return player.host.findChild<QAbstractButton*>(QLatin1String(name)); };
    // The box with the keyboard once it is `kind` (and another than `other`), the red arrow
    // beside it, there still a while later.
    const auto keyboardAt = [&](const char* kind, QWidget* other = nullptr) -> QWidget* {
        QWidget* box = nullptr;
        if (!QTest::qWaitFor([&] { return player.inControl(box = QApplication::focusWidget()) && box->inherits(kind) && box != other; }, 5000))
            return nullptr;
        QTest::qWait(300);
        return QApplication::focusWidget() == box && arrowBeside(player, box) ? box : nullptr;
    };
    // A key, and the arrow still beside the box with the keyboard once it is handled.
    const auto keyKeepsArrow = [&](const char* key, QWidget* box) {
        x.key(QString::fromLatin1(key));
        QTest::qWait(500);
        return QApplication::focusWidget() == box && arrowBeside(player, box);
    };
    // Enter checks the answer typed (the popup closed with Enter), and the item is finished.
    const auto finish = [&] {
        x.key(QStringLiteral("Return"));
        return QTest::qWaitFor([&] { return button("btnNextExercise") && button("btnNextExercise")->isVisible(); }, 20000)
               && QTest::qWaitFor([&] { return !shownPopup(); }, 5000);
    };
    // What the student does to move to another item, and the item loaded.
    const auto moveBy = [&](const std::function<void()>& act) {
        const qsizetype before = loads();
        act();
        return QTest::qWaitFor([&] { return loads() > before; }, 20000);
    };
    const auto clickOn = [&](QWidget* w) { return [&x, w] { x.click(w->mapToGlobal(w->rect().center())); }; };
    const char* field = "rir::TTDXEqEditorField";
    QWidget* box = keyboardAt(field);
    ASSERT_TRUE(box) << "the first item";
    x.type(QStringLiteral("2"));
    ASSERT_TRUE(finish());

    // Enter on the finished item moves to item 2; typed into, its box keeps the arrow.
    ASSERT_TRUE(moveBy([&] { x.key(QStringLiteral("Return")); }));
    box = keyboardAt(field);
    ASSERT_TRUE(box) << "after Enter on a finished item";
    EXPECT_TRUE(keyKeepsArrow("2", box)) << "typing";
    ASSERT_TRUE(finish());

    // Next Exercise moves to item 3, two multiple choices: Right moves in the first, Enter with
    // nothing picked on to the second.
    ASSERT_TRUE(moveBy(clickOn(button("btnNextExercise"))));
    const char* choice = "rir::TTDXMCControl";
    box = keyboardAt(choice);
    ASSERT_TRUE(box) << "after Next Exercise";
    EXPECT_TRUE(keyKeepsArrow("Right", box)) << "Right in a multiple choice";
    x.key(QStringLiteral("Return"));
    box = keyboardAt(choice, box);
    EXPECT_TRUE(box) << "Enter";

    // A click on the strip moves to item 4, two drop-downs: a letter and Down at the first,
    // Tab to the second.
    QWidget* strip = player.host.findChild<QWidget*>(QStringLiteral("frmNavigation"));
    QAbstractButton* fourth = strip ? strip->findChild<QAbstractButton*>(QStringLiteral("navButton3")) : nullptr;
    ASSERT_TRUE(fourth);
    ASSERT_TRUE(moveBy(clickOn(fourth)));
    const char* dropDown = "rir::TTDXFillInControl";
    box = keyboardAt(dropDown);
    ASSERT_TRUE(box) << "after a click on the strip";
    EXPECT_TRUE(keyKeepsArrow("p", box)) << "a letter at a drop-down";
    EXPECT_TRUE(keyKeepsArrow("Down", box)) << "Down at a drop-down";
    x.key(QStringLiteral("Tab"));
    EXPECT_TRUE(keyboardAt(dropDown, box)) << "Tab";
}

namespace {

// A multiple choice of two answers in a fixed order, the first one right.
QByteArray choiceProblem()
{
    return "<rir><meta name=\"problemtype\" value=\"exercise\"/><objects><multchoice name=\"c\">"
           "<answer correct=\"1\" fixed=\"1\"><rvxml><document><text>2</text></document></rvxml></answer>"
           "<answer fixed=\"1\"><rvxml><document><text>3</text></document></rvxml></answer></multchoice></objects>"
           "<windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>One plus one is</text>"
           "<control>c</control></document></rvxml></step></window></windows>"
           "<layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>";
}

} // namespace

// A click on the strip from a finished item (a multiple choice answered right by the mouse, the
// panel holding the keyboard then) back to an item shown before and left unfinished gives that
// item's answer box the keyboard, with the red arrow beside it: what the student types goes
// into it, in a homework and in a list of exercises.
TEST(StudentWindow, AStripClickFromAFinishedItemGivesTheBoxShownTheKeyboard)
{
    RIR_IN_REAL_WINDOW("1024x768");
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("one.xml"), answerProblem());
    writeFile(dir, QStringLiteral("choice.xml"), choiceProblem());
    const QByteArray items = "<ex id=\"1\" idalias=\"one.xml\"/><ex id=\"2\" idalias=\"choice.xml\"/>";
    const struct {
        const char* kind;
        QByteArray list;
    } rows[] = {
        {"a homework", "<HomeworkResults>" + items + "</HomeworkResults>"},
        {"a list of exercises", "<navigation>" + items + "</navigation>"},
    };
    const XInput x;
    // The popup of the right answer waits in a loop of its own: Enter closes it from there.
    const WhenShown closing(shownPopup, [&] { x.key(QStringLiteral("Return")); });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        ShownPlayer player;
        ASSERT_TRUE(player.open({}, writeFile(dir, QStringLiteral("list.xml"), row.list))) << player.lines.join(u'\n').toStdString();
        const auto finished = [&] {
            return QTest::qWaitFor([&] { return player.host.runLine(QStringLiteral("ProblemState")).contains(QStringLiteral("\"complete\"")); }, 20000)
                   && QTest::qWaitFor([&] { return !shownPopup(); }, 5000);
        };
        // The box with the keyboard once it is `kind`, the red arrow beside it, there still a
        // while later.
        const auto keyboardAt = [&](const char* kind) -> QWidget* {
            QWidget* box = nullptr;
            if (!QTest::qWaitFor([&] { return player.inControl(box = QApplication::focusWidget()) && box->inherits(kind); }, 5000))
                return nullptr;
            QTest::qWait(500);
            return QApplication::focusWidget() == box && arrowBeside(player, box) ? box : nullptr;
        };
        const auto clickItem = [&](int index) { return clickStripItem(player, x, index); };
        ASSERT_TRUE(keyboardAt("rir::TTDXEqEditorField")) << "item 1 at its opening";
        // Left unfinished for item 2, answered right by keys.
        ASSERT_TRUE(clickItem(1));
        QWidget* choice = keyboardAt("rir::TTDXMCControl");
        ASSERT_TRUE(choice) << "item 2";
        // Answered by the mouse: the first answer's box, then Check Answer.
        QAbstractButton* right = nullptr;
        for (QAbstractButton* b : choice->findChildren<QAbstractButton*>())
            if (b->inherits("rir::TTDXMCGlyphButton") && b->property("position").toInt() == 0)
                right = b;
        ASSERT_TRUE(right);
        x.click(right->mapToGlobal(right->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return right->isChecked(); }, 5000));
        auto* check = player.host.findChild<QAbstractButton*>(QStringLiteral("btnCheckAnswer"));
        ASSERT_TRUE(check && check->isVisible());
        x.click(check->mapToGlobal(check->rect().center()));
        ASSERT_TRUE(finished()) << "item 2 answered right";
        // Back to item 1 by the strip: its box has the keyboard, and what is typed goes there.
        ASSERT_TRUE(clickItem(0));
        QWidget* box = keyboardAt("rir::TTDXEqEditorField");
        ASSERT_TRUE(box) << "item 1 again, by the strip";
        x.type(QStringLiteral("2"));
        QTest::qWait(300);
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_TRUE(arrowBeside(player, box)) << "typed into";
        x.key(QStringLiteral("Return"));
        EXPECT_TRUE(finished()) << "the 2 typed is the answer checked";
    }
}

// The red arrow stands beside the box that has the keyboard however it got there: Tab,
// Shift+Tab and Enter between the drop-downs of the bundled fill-in, and a multiple choice that
// has the keyboard when it opens.
TEST(StudentWindow, TheArrowStandsBesideTheBoxWithTheKeyboardHoweverItGotThere)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    ShownPlayer player(std::nullopt);
    ASSERT_TRUE(player.open({}, QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml")));
    const XInput x;
    const auto show = [&](int item) { return showItem(player, item); };
    const auto focusIs = [](const char* kind) {
        QWidget* f = QApplication::focusWidget();
        return f && f->inherits(kind) ? f : nullptr;
    };

    // Item 4: two drop-downs, the first with the keyboard.
    ASSERT_TRUE(show(4));
    QWidget* first = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (first = focusIs("rir::TTDXFillInControl")) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrowBeside(player, first); }, 5000)) << "at load";
    const struct {
        const char* keys;
        bool toSecond;
    } moves[] = {{"Tab", true}, {"shift+Tab", false}, {"Return", true}, {"shift+Tab", false}};
    QWidget* second = nullptr;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.keys);
        x.key(QString::fromLatin1(move.keys));
        QWidget* now = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (now = focusIs("rir::TTDXFillInControl")) && (now != first) == move.toSecond; }, 5000));
        if (move.toSecond)
            second = now;
        EXPECT_TRUE(QTest::qWaitFor([&] { return arrowBeside(player, now); }, 5000));
        QTest::qWait(300); // and it stays there
        EXPECT_TRUE(arrowBeside(player, now));
    }
    ASSERT_TRUE(second);
    // The closed drop-down with the keyboard (the first): F4 and Alt+Down open its list, and
    // Escape closes it; Down steps onto the blank first row and the next Down takes the first
    // word, Up goes back to the blank row, and a letter neither opens the list nor picks.
    const auto openList = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("rir::TTDXFillInListBox"))
                return true;
        return false;
    };
    const auto picked = [&] { return fillInValue(player, "shape"); };
    ASSERT_FALSE(openList());
    for (const char* opener : {"F4", "alt+Down"}) {
        SCOPED_TRACE(opener);
        x.key(QString::fromLatin1(opener));
        EXPECT_TRUE(QTest::qWaitFor(openList, 5000));
        x.key(QStringLiteral("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !openList(); }, 5000));
    }
    const struct {
        const char* key;
        int value; // the choice the box shows, -1 for none
    } closedKeys[] = {{"p", -1}, {"Down", -1}, {"Down", 0}, {"t", 0}, {"Down", 1}, {"Up", 0}, {"Up", -1}};
    for (const auto& step : closedKeys) {
        SCOPED_TRACE(step.key);
        x.key(QString::fromLatin1(step.key));
        EXPECT_TRUE(QTest::qWaitFor([&] { return picked() == step.value; }, 5000));
        QTest::qWait(200); // and nothing more comes of the key
        EXPECT_EQ(picked(), step.value);
        EXPECT_FALSE(openList());
        EXPECT_EQ(QApplication::focusWidget(), first);
        EXPECT_TRUE(arrowBeside(player, first));
    }
    // With no word chosen the list opens on its blank row: one Down and Enter pick the first word.
    x.key(QStringLiteral("F4"));
    ASSERT_TRUE(QTest::qWaitFor(openList, 5000));
    x.key(QStringLiteral("Down"));
    x.key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return picked() == 0; }, 5000)) << picked();
    EXPECT_FALSE(openList());

    // Items 9 and 3 open with a multiple choice that has the keyboard; the arrow follows the
    // answer the keyboard is on.
    for (int item : {9, 3}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(show(item));
        QWidget* choice = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (choice = focusIs("rir::TTDXMCControl")) != nullptr; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return arrowBeside(player, choice); }, 5000));
    }
    QWidget* choice = QApplication::focusWidget();
    ASSERT_TRUE(choice);
    const int before = shownArrow(player) ? shownArrow(player)->mapToGlobal(QPoint(0, 0)).y() : -1;
    x.key(QStringLiteral("Down"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownArrow(player) && shownArrow(player)->mapToGlobal(QPoint(0, 0)).y() > before; }, 5000));
    EXPECT_TRUE(arrowBeside(player, choice));
}

// On an 800 x 600 screen at a scale of 1.5 the control is wider than the window shows: the
// feedback popup of the bundled journal's wrong answer stands whole on the screen, frame and
// all, over the part of the problem the student sees.
TEST(StudentWindow, OnASmallScaledScreenTheJournalsFeedbackPopupStandsOnTheScreen)
{
    RIR_IN_REAL_WINDOW_AT_SCALE("800x600", "1.5");
    ShownPlayer player(std::nullopt);
    ASSERT_TRUE(player.open({{QStringLiteral("Source"), QStringLiteral(RIR_SOURCE_DIR "/examples/journal-entry.xml")}}));
    const XInput x;
    QWidget* first = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.inControl(first = QApplication::focusWidget()); }, 5000));
    // Every row: an account picked, 1 as its debit and its credit; wrong.
    for (int row = 0; row < 3; ++row) {
        x.key(QStringLiteral("Down"));
        x.key(QStringLiteral("Down"));
        for (int cell = 0; cell < 2; ++cell) {
            x.key(QStringLiteral("Tab"));
            x.type(QStringLiteral("1"));
        }
        x.key(QStringLiteral("Tab"));
    }
    QTest::qWait(300);
    player.host.runLine(QStringLiteral("click Check Answer"));
    QWidget* popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (popup = shownPopup()) != nullptr && popup->isActiveWindow(); }, 10000))
        << player.lines.join(u'\n').toStdString();
    QTest::qWait(300); // framed by the window manager
    const QRect screen = popup->screen()->availableGeometry();
    const QRect at = popup->frameGeometry();
    EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y() << " " << at.width() << " x " << at.height();
    QWidget* problem = player.control();
    ASSERT_TRUE(problem);
    const QRect seen = QRect(problem->mapToGlobal(QPoint(0, 0)), problem->size()) & screen;
    EXPECT_TRUE(seen.intersects(at));
    x.key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !shownPopup(); }, 5000));
}

namespace {

// A problem of two answer boxes: one plus one is 2, two plus two is 4.
QByteArray twoBoxProblem()
{
    return "<rir><meta name=\"problemtype\" value=\"exercise\"/><objects>"
           "<field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>"
           "<field name=\"g\" rule=\"numeric\"><solution><expr>4</expr></solution></field></objects>"
           "<windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>One plus one is </text>"
           "<control br=\"0\">f</control><text>Two plus two is </text><control br=\"0\">g</control>"
           "</document></rvxml></step></window></windows>"
           "<layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>";
}

// The message box that shows, when one does.
QMessageBox* shownBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// The answer boxes of the shown problem, top to bottom.
QList<QWidget*> answerBoxes(const ShownPlayer& player)
{
    QList<QWidget*> boxes;
    if (QWidget* control = player.control())
        for (QWidget* w : control->findChildren<QWidget*>())
            if (w->inherits("rir::TTDXEqEditorField") && w->isVisible())
                boxes << w;
    std::sort(boxes.begin(), boxes.end(), [](QWidget* a, QWidget* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    return boxes;
}

} // namespace

// Every question box a button of the bar opens, answered with Enter or a click on its button,
// leaves the keyboard in the first unfinished answer box of the item shown, with the red arrow
// beside it: what the student types at once goes there. Submit Work's warning in a homework,
// Next Question's and Submit Test's question in a test (a part left empty), and the result of a
// previewed test item's check.
TEST(StudentWindow, AfterEveryQuestionBoxOfTheBarTheKeysGoToTheFirstUnfinishedBox)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    const QString two = writeFile(dir, QStringLiteral("two.xml"), twoBoxProblem());
    const QByteArray items = "<ex id=\"1\" idalias=\"two.xml\"/><ex id=\"2\" idalias=\"two.xml\"/>";
    const QString notComplete = QStringLiteral("You have not completed all parts of this exercise.");
    const struct {
        const char* box;
        com::ParamList params;
        QByteArray list;
        const char* button;
        QString text;
    } rows[] = {
        {"Submit Work's warning", {}, "<HomeworkResults>" + items + "</HomeworkResults>", "btnSubmitWork",
         QStringLiteral("Warning! You will not receive credit for this exercise")},
        {"Next Question's question", {}, "<testresults>" + items + "</testresults>", "btnNextQuestion", notComplete},
        {"Submit Test's question", {}, "<testresults>" + items + "</testresults>", "btnSubmitTest", notComplete},
        {"a previewed item's check",
         {{QStringLiteral("Source"), two}, {QStringLiteral("PreviewTestItem"), QStringLiteral("1")}},
         QByteArray(),
         "btnCheckAnswerTest",
         QStringLiteral("Your input is incorrect.")},
    };
    const XInput x;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.box);
        ShownPlayer player;
        const QString list = row.list.isEmpty() ? QString() : writeFile(dir, QStringLiteral("list.xml"), row.list);
        ASSERT_TRUE(player.open(row.params, list)) << player.lines.join(u'\n').toStdString();
        QList<QWidget*> boxes;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (boxes = answerBoxes(player)).size() == 2; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == boxes[0]; }, 5000));
        x.type(QStringLiteral("2"));
        auto* button = player.host.findChild<QAbstractButton*>(QLatin1String(row.button));
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        // The box waits in a loop of its own: it is answered from there.
        bool clicked = false;
        int answered = 0;
        QString said;
        const WhenShown answering(shownBox, [&] {
            QMessageBox* box = shownBox();
            said = box->text().simplified();
            if (QAbstractButton* answer = box->defaultButton(); clicked && answer)
                x.click(answer->mapToGlobal(answer->rect().center()));
            else
                x.key(QStringLiteral("Return"));
            ++answered;
        });
        for (const bool byClick : {false, true}) {
            SCOPED_TRACE(byClick ? "answered by a click" : "answered by Enter");
            clicked = byClick;
            const int before = answered;
            x.click(button->mapToGlobal(button->rect().center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return answered > before && !shownBox(); }, 15000));
            // Typed at once.
            x.type(QStringLiteral("4"));
            EXPECT_TRUE(said.startsWith(row.text)) << said.toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == boxes[1]; }, 5000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return arrowBeside(player, boxes[1]); }, 5000));
            EXPECT_EQ(reviewValue(player, "g"), QStringLiteral("4"));
            EXPECT_EQ(reviewValue(player, "f"), QStringLiteral("2"));
            // Emptied again for the next way of answering.
            x.key(QStringLiteral("BackSpace"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return reviewValue(player, "g") == QString(); }, 5000));
        }
    }
}

// Back at an unfinished essay (the item left by the strip and shown again), the essay has the
// keyboard with the caret at the end of its text: what the student types goes on after it.
TEST(StudentWindow, BackAtAnUnfinishedEssayTheTypingGoesOnAtTheEndOfItsText)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("essay.xml"),
              "<rir><objects><essay name=\"why\"/></objects><windows><window name=\"w\"><step name=\"a\">"
              "<rvxml><document><text>How many sides has a heptagon?</text><control>why</control></document></rvxml></step>"
              "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
              "<controller><display step=\"a\"/></controller></rir>");
    writeFile(dir, QStringLiteral("one.xml"), answerProblem());
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<HomeworkResults><ex id=\"1\" idalias=\"essay.xml\"/><ex id=\"2\" idalias=\"one.xml\"/>"
                                   "</HomeworkResults>");
    ShownPlayer player;
    ASSERT_TRUE(player.open({}, list)) << player.lines.join(u'\n').toStdString();
    const XInput x;
    // Leaving the essay unfinished, the student does not stay to finish it.
    const WhenShown leaving(shownBox, [&] { x.key(QStringLiteral("Escape")); });
    const auto inEssay = [] {
        for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
            if (f->inherits("rir::TTDXEssayControl"))
                return true;
        return false;
    };
    const auto clickItem = [&](int index) { return clickStripItem(player, x, index); };
    ASSERT_TRUE(QTest::qWaitFor(inEssay, 5000));
    x.type(QStringLiteral("Seven sides."));
    ASSERT_TRUE(clickItem(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerBoxes(player).size() == 1; }, 5000));
    ASSERT_TRUE(clickItem(0));
    ASSERT_TRUE(QTest::qWaitFor(inEssay, 5000));
    x.type(QStringLiteral(" More"));
    QTest::qWait(300);
    const QString data = player.host.runLine(QStringLiteral("ReviewData"));
    EXPECT_TRUE(data.contains(QStringLiteral("Seven sides. More"))) << data.toStdString();
}

// On a small screen at a scale of 1.5 and 2 the control is larger than the window shows: the
// box that gets the keyboard is scrolled into sight in the window's area as in its frame, when
// an item opens and when Enter moves on to the next.
TEST(StudentWindow, AtEveryScaleTheBoxThatGetsTheKeyboardIsScrolledIntoSight)
{
    if (!inRealWindow()) {
        for (const char* scale : {"1.5", "2"}) {
            SCOPED_TRACE(scale);
            const RealWindowRun run = runInRealWindow(QStringLiteral("1024x768"), true, {QStringLiteral("QT_SCALE_FACTOR=") + QLatin1String(scale)});
            if (!run.skipped.isEmpty())
                GTEST_SKIP() << run.skipped.toStdString();
            EXPECT_TRUE(run.passed) << run.output.toStdString();
        }
        return;
    }
    QTemporaryDir dir;
    // The box stands after a long statement: low in its frame.
    QByteArray statement;
    for (int i = 0; i < 40; ++i)
        statement += "<text>Line " + QByteArray::number(i) + " of the statement before the question.</text>";
    QByteArray low = answerProblem();
    low.replace("<text>One plus one is </text>", statement + "<text>One plus one is </text>");
    writeFile(dir, QStringLiteral("low.xml"), low);
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<HomeworkResults><ex id=\"1\" idalias=\"low.xml\"/><ex id=\"2\" idalias=\"low.xml\"/>"
                                   "</HomeworkResults>");
    ShownPlayer player(std::nullopt);
    ASSERT_TRUE(player.open({}, list)) << player.lines.join(u'\n').toStdString();
    auto* area = player.host.findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    const auto inSightOfArea = [&](QWidget* w) {
        const QRect seen(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        return w && w->isVisible() && seen.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    };
    const auto shownWithTheKeyboard = [&] {
        QWidget* box = nullptr;
        return QTest::qWaitFor([&] { return (box = QApplication::focusWidget()) && box->inherits("rir::TTDXEqEditorField"); }, 5000)
               && QTest::qWaitFor([&] { return inSight(box) && inSightOfArea(box); }, 5000);
    };
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the control shows whole: nothing to scroll";
    EXPECT_TRUE(shownWithTheKeyboard()) << "the first item opened";
    const XInput x;
    const WhenShown closing(shownPopup, [&] { x.key(QStringLiteral("Return")); });
    const qsizetype loads = player.count(QStringLiteral("event OnProblemLoaded()"));
    x.type(QStringLiteral("2"));
    x.key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.host.runLine(QStringLiteral("ProblemState")).contains(QStringLiteral("\"complete\"")); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownPopup(); }, 5000));
    // Scrolled back to the top, then Enter moves on.
    area->verticalScrollBar()->setValue(0);
    x.key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.count(QStringLiteral("event OnProblemLoaded()")) > loads; }, 20000));
    EXPECT_TRUE(shownWithTheKeyboard()) << "Enter moved on";
}

namespace {

// The largest control in the frame of `box` (the graph of the bundled slope explorer).
QWidget* largestInFrame(QWidget* box)
{
    QAbstractScrollArea* frame = frameViewOf(box);
    QWidget* largest = nullptr;
    if (frame)
        for (QWidget* w : frame->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && (!largest || w->width() * w->height() > largest->width() * largest->height()))
                largest = w;
    return largest;
}

} // namespace

// The Graph Interactions window of the bundled slope explorer, opened by a click on the graph,
// takes the keyboard: the arrow keys move its slider. Closed while the animation the key set
// going runs, with a digit typed at once, it goes, and the digit waits for the animation's end
// and lands in the first empty answer box.
TEST(StudentWindow, KeysTypedWhileGraphInteractionsClosesReachTheProblem)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    ShownPlayer player;
    ASSERT_TRUE(player.open({{QStringLiteral("Source"), QStringLiteral(RIR_SOURCE_DIR "/examples/slope-explorer.xml")}}));
    QList<QWidget*> boxes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (boxes = answerBoxes(player)).size() == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == boxes[0]; }, 5000));
    // The graph: the largest control in the frame.
    QWidget* graph = largestInFrame(boxes[0]);
    ASSERT_TRUE(graph && graph->height() > 100);
    const XInput x;
    x.click(graph->mapToGlobal(graph->rect().center()));
    QWidget* window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("frmInteractions") && w->isVisible())
                window = w;
        return window != nullptr;
    }, 5000));
    QSlider* slider = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow() && (slider = qobject_cast<QSlider*>(QApplication::focusWidget())); }, 5000))
        << "the window opened by the click has the keyboard";
    if (!slider) {
        // Given the keyboard by a click, to go on.
        slider = window->findChild<QSlider*>();
        ASSERT_TRUE(slider);
        x.click(slider->mapToGlobal(slider->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == slider; }, 5000));
    }
    const int before = slider->value();
    x.key(QStringLiteral("Right"));
    auto* close = window->findChild<QAbstractButton*>(QStringLiteral("btnClose"));
    ASSERT_TRUE(close);
    // During the animation (11 frames of 200 ms).
    x.click(close->mapToGlobal(close->rect().center()));
    x.type(QStringLiteral("3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_NE(slider->value(), before) << "the slider moved";
    EXPECT_TRUE(QTest::qWaitFor([&] { return reviewValue(player, "slope") == QStringLiteral("3"); }, 5000))
        << reviewValue(player, "slope").value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_EQ(QApplication::focusWidget(), boxes[0]);
}

namespace {

// Sends keys by their X names one right after the other, as a student types them at once.
void keysAtOnce(const XInput& x, const QStringList& keys)
{
    x.run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + keys);
}

// The window of that object name when it shows.
QWidget* shownWindow(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// Every question box of the bar answered by its letter (Y or N, with Alt or without) and a
// digit typed at once after the letter: the box ends with its letter, and the digit goes where
// the keyboard goes once the box is gone, never to the closing box. Yes (finish the item now)
// leaves it in the item's first unfinished box; No to Next Question's question, in the first
// box of the next question.
TEST(StudentWindow, AQuestionBoxAnsweredByItsLetterLeavesTheDigitTypedAtOnceToTheAnswerBox)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("two.xml"), twoBoxProblem());
    const QByteArray items = "<ex id=\"1\" idalias=\"two.xml\"/><ex id=\"2\" idalias=\"two.xml\"/>";
    const QByteArray homework = "<HomeworkResults>" + items + "</HomeworkResults>";
    const QByteArray test = "<testresults>" + items + "</testresults>";
    const struct {
        const char* box;
        QByteArray list;
        const char* button;
        const char* letter;
        bool stays;
    } rows[] = {
        {"Submit Work's warning, Y", homework, "btnSubmitWork", "y", true},
        {"Submit Work's warning, Alt+Y", homework, "btnSubmitWork", "alt+y", true},
        {"Next Question's question, Y", test, "btnNextQuestion", "y", true},
        {"Next Question's question, Alt+Y", test, "btnNextQuestion", "alt+y", true},
        {"Next Question's question, N", test, "btnNextQuestion", "n", false},
        {"Next Question's question, Alt+N", test, "btnNextQuestion", "alt+n", false},
        {"Submit Test's question, Y", test, "btnSubmitTest", "y", true},
        {"Submit Test's question, Alt+Y", test, "btnSubmitTest", "alt+y", true},
    };
    const XInput x;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.box);
        ShownPlayer player;
        ASSERT_TRUE(player.open({}, writeFile(dir, QStringLiteral("list.xml"), row.list)))
            << player.lines.join(u'\n').toStdString();
        QList<QWidget*> boxes;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (boxes = answerBoxes(player)).size() == 2; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == boxes[0]; }, 5000));
        x.type(QStringLiteral("2"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reviewValue(player, "f") == QStringLiteral("2"); }, 5000));
        auto* button = player.host.findChild<QAbstractButton*>(QLatin1String(row.button));
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        const qsizetype loads = player.count(QStringLiteral("event OnProblemLoaded()"));
        bool answered = false;
        const WhenShown answering(shownBox, [&] {
            if (answered)
                return;
            answered = true;
            keysAtOnce(x, {QLatin1String(row.letter), QStringLiteral("4")});
        });
        x.click(button->mapToGlobal(button->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !shownBox(); }, 15000));
        if (row.stays) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return reviewValue(player, "g") == QStringLiteral("4"); }, 5000))
                << reviewValue(player, "g").value_or(QStringLiteral("(none)")).toStdString();
            EXPECT_EQ(QApplication::focusWidget(), boxes[1]);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.count(QStringLiteral("event OnProblemLoaded()")) > loads; }, 20000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return reviewValue(player, "f") == QStringLiteral("4"); }, 5000))
                << reviewValue(player, "f").value_or(QStringLiteral("(none)")).toStdString();
        }
        QTest::qWait(300);
        EXPECT_FALSE(shownBox()) << "no box came after the digit";
    }
}

// A wrong answer and Enter held down while the key repeats: one press, one try. The press
// checks and shows "Please try again."; the repeats neither close it nor check again, so the
// step stays open with its tries, and the next press of Enter closes the popup.
TEST(StudentWindow, EnterHeldDownChecksOnce)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    ShownPlayer player;
    ASSERT_TRUE(player.open({{QStringLiteral("Source"), writeFile(dir, QStringLiteral("one.xml"), answerProblem())}}));
    QList<QWidget*> boxes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (boxes = answerBoxes(player)).size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == boxes[0]; }, 5000));
    const XInput x;
    x.type(QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reviewValue(player, "f") == QStringLiteral("1"); }, 5000));
    // Held for two seconds: the window system repeats the key after its first half second.
    x.run({QStringLiteral("keydown"), QStringLiteral("Return")});
    QTest::qWait(2000);
    x.run({QStringLiteral("keyup"), QStringLiteral("Return")});
    QTest::qWait(500);
    QWidget* popup = shownPopup();
    ASSERT_TRUE(popup) << "the popup of the press was closed by its repeats";
    EXPECT_TRUE(player.host.runLine(QStringLiteral("ProblemState")).contains(QStringLiteral("\"waitinginput\"")))
        << player.host.runLine(QStringLiteral("ProblemState")).toStdString();
    // A press of its own closes the popup; the step still waits for the answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isActiveWindow(); }, 3000));
    x.key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopup(); }, 5000));
    EXPECT_TRUE(player.host.runLine(QStringLiteral("ProblemState")).contains(QStringLiteral("\"waitinginput\"")));
}

// A test worked with the keyboard alone: Ctrl+Tab past the item's last box reaches the bar's
// Next Question, and Enter presses it; in the last question Tab goes on along the bar to
// Submit Test, and Space hands the test in: its summary shows.
TEST(StudentWindow, ATestIsMovedOnAndHandedInByKeysAlone)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("one.xml"), answerProblem());
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<testresults><ex id=\"1\" idalias=\"one.xml\"/><ex id=\"2\" idalias=\"one.xml\"/>"
                                   "</testresults>");
    ShownPlayer player;
    ASSERT_TRUE(player.open({}, list)) << player.lines.join(u'\n').toStdString();
    const XInput x;
    // Any question on the way is answered as the student means it: hand in.
    const WhenShown answering(shownBox, [&] { x.key(QStringLiteral("Return")); });
    const auto focusIs = [](const char* name) {
        return QTest::qWaitFor([&] {
            QWidget* f = QApplication::focusWidget();
            return f && f->objectName() == QLatin1String(name);
        }, 5000);
    };
    const auto inAnswerBox = [] {
        return QTest::qWaitFor([] { QWidget* f = QApplication::focusWidget(); return f && f->inherits("rir::TTDXEqEditorField"); }, 5000);
    };
    ASSERT_TRUE(inAnswerBox());
    x.type(QStringLiteral("2"));
    x.key(QStringLiteral("ctrl+Tab"));
    ASSERT_TRUE(focusIs("btnNextQuestion")) << "Ctrl+Tab past the last box";
    const qsizetype loads = player.count(QStringLiteral("event OnProblemLoaded()"));
    x.key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.count(QStringLiteral("event OnProblemLoaded()")) > loads; }, 20000));
    ASSERT_TRUE(inAnswerBox()) << "the next question's box has the keyboard";
    EXPECT_EQ(reviewValue(player, "f"), QString()) << "a fresh question";
    x.type(QStringLiteral("2"));
    x.key(QStringLiteral("ctrl+Tab"));
    ASSERT_TRUE(focusIs("btnPrevQuestion"));
    // Next Question is greyed in the last question: Tab passes it.
    for (int i = 0; i < 4 && !focusIs("btnSubmitTest"); ++i)
        x.key(QStringLiteral("Tab"));
    ASSERT_TRUE(focusIs("btnSubmitTest"));
    x.key(QStringLiteral("space"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.host.findChild<QWidget*>(QStringLiteral("frmTestSummary")) != nullptr; }, 20000))
        << player.lines.join(u'\n').toStdString();
}

// Graph Interactions opened a second time takes the keyboard where it did the first time, on
// its first slider, however it was closed: by its Close button (which had the keyboard then) or
// by the window manager (Alt+F4). The arrow keys move the slider.
TEST(StudentWindow, GraphInteractionsOpenedAgainHasTheKeyboardOnItsSlider)
{
    RIR_IN_REAL_WINDOW("1280x1024");
    ShownPlayer player;
    ASSERT_TRUE(player.open({{QStringLiteral("Source"), QStringLiteral(RIR_SOURCE_DIR "/examples/slope-explorer.xml")}}));
    QList<QWidget*> boxes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (boxes = answerBoxes(player)).size() == 2; }, 5000));
    QWidget* graph = largestInFrame(boxes[0]);
    ASSERT_TRUE(graph && graph->height() > 100);
    const XInput x;
    const auto opened = [&]() -> QSlider* {
        x.click(graph->mapToGlobal(graph->rect().center()));
        QWidget* window = nullptr;
        QSlider* slider = nullptr;
        if (!QTest::qWaitFor([&] { return (window = shownWindow("frmInteractions")) != nullptr; }, 5000))
            return nullptr;
        const bool keys = QTest::qWaitFor([&] { return window->isActiveWindow() && (slider = qobject_cast<QSlider*>(QApplication::focusWidget())); }, 5000);
        return keys ? slider : nullptr;
    };
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "closed by its Close button" : "closed by the window manager");
        ASSERT_TRUE(opened()) << "opened the first time";
        QWidget* window = shownWindow("frmInteractions");
        ASSERT_TRUE(window);
        if (byButton) {
            auto* close = window->findChild<QAbstractButton*>(QStringLiteral("btnClose"));
            ASSERT_TRUE(close);
            x.click(close->mapToGlobal(close->rect().center()));
        } else {
            x.key(QStringLiteral("alt+F4"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shownWindow("frmInteractions"); }, 10000));
        QSlider* slider = opened();
        ASSERT_TRUE(slider) << "opened again: the keyboard is on "
                            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        const int before = slider->value();
        x.key(QStringLiteral("Right"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() != before; }, 5000)) << "the arrow key moved the slider";
        // Its animation over, closed for the next way.
        QTest::qWait(2600);
        x.key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shownWindow("frmInteractions"); }, 10000));
    }
}
