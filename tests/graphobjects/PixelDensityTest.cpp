// Graphs, number lines, figures, the feedback popups' pictures, the equation palette and the
// navigation strip on a screen of a higher pixel density (QT_SCALE_FACTOR 2 or 1.5): their
// pictures hold the screen's pixels, so that lines and captions come out sharp, and they show
// at the size of the control; at 1.5 the lines of a grid lie on whole pixels, each like the
// others.
#include "XYGraphSupport.h"

#include "common/ShownControls.h"
#include "figures/RIRFigure.h"
#include "graph/KvGraphFrame.h"
#include "host/DataPalette.h"
#include "host/FormNavigation.h"
#include "host/FormToolPalette.h"
#include "host/RIRProblemPanelBase.h"
#include "problem/FormPopupMsg.h"
#include "problem/RIRMessage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>

#include <functional>
#include <map>

using namespace rir;
using namespace xygtest;

namespace {

constexpr char ScaledRun[] = "RIR_TEST_PIXEL_DENSITY";

// Drawn with the screen's pixels, not a picture of the control's size enlarged: at 2 some
// blocks of 2 x 2 pixels hold more than one colour (an edge inside a pixel of its own).
int splitBlocks(const QImage& picture)
{
    int split = 0;
    for (int y = 0; y + 1 < picture.height(); y += 2)
        for (int x = 0; x + 1 < picture.width(); x += 2) {
            const QRgb c = picture.pixel(x, y);
            split += c != picture.pixel(x + 1, y) || c != picture.pixel(x, y + 1) || c != picture.pixel(x + 1, y + 1);
        }
    return split;
}

// Along the row of the picture's upper part that crosses most lines: how many runs of drawn
// pixels it crosses, and how many of them look alike (each of one colour, of one width and
// colour with the others: the most common look).
std::pair<int, int> linesAcross(const QImage& picture)
{
    std::pair<int, int> best{0, 0};
    for (int y = picture.height() / 8; y < picture.height() / 3; ++y) {
        std::map<std::pair<int, QRgb>, int> looks;
        int runs = 0;
        for (int x = 0; x < picture.width();) {
            const QRgb first = picture.pixel(x, y);
            if (first == qRgb(255, 255, 255) || qAlpha(first) == 0) {
                ++x;
                continue;
            }
            int end = x;
            bool plain = true;
            while (end < picture.width() && picture.pixel(end, y) != qRgb(255, 255, 255) && qAlpha(picture.pixel(end, y)) != 0) {
                plain = plain && picture.pixel(end, y) == first;
                ++end;
            }
            ++runs;
            if (plain)
                ++looks[{end - x, first}];
            x = end;
        }
        int alike = 0;
        for (const auto& [look, count] : looks)
            alike = std::max(alike, count);
        if (runs > best.first)
            best = {runs, alike};
    }
    return best;
}

// What a control shows, and the size it shows it at; or (`grabbed`) the control as the screen
// shows it.
struct Shown {
    QImage picture;
    QSize size;
    bool grabbed = false;
};

Shown grabbed(QWidget* control)
{
    return control ? Shown{control->grab().toImage(), control->size(), true} : Shown{};
}

} // namespace

TEST(PixelDensity, GraphsFiguresAndPopupsAreDrawnWithTheScreensPixels)
{
    // The scale factor is read when the program starts: each runs again in a program of its own.
    if (!qEnvironmentVariableIsSet(ScaledRun)) {
        for (const char* factor : {"2", "1.5"}) {
            SCOPED_TRACE(factor);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(factor));
            env.insert(QString::fromLatin1(ScaledRun), QString::fromLatin1(factor));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
            ASSERT_TRUE(child.waitForFinished(120000));
            const QString out = QString::fromLocal8Bit(child.readAll());
            EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
        }
        return;
    }
    const qreal ratio = qEnvironmentVariable(ScaledRun).toDouble();
    GraphProblem p(QStringLiteral(R"(<xygraph name="g" size="small" grid="1">
        <xaxis min="-5" max="5" tickspacing="1" labelspacing="1"/><yaxis min="-5" max="5" tickspacing="1" labelspacing="1"/>
        <plot type="function" fx="x/2+1"/></xygraph>
        <numberline name="nl"><axis min="-5" max="5" tickspacing="1"/><plot min="-1" max="2"/></numberline>
        <figure name="f" width="150" height="90">
          <polygon name="t" originx="20" originy="10" width="100" height="60" fill="fSolid" color="clNavy" backcolor="$00F0E6DC">
            <point x="0" y="0"/><point x="1" y="0"/><point x="0" y="1"/></polygon>
          <text name="b" originx="60" originy="75" fontsize="11" value="b = 5"/></figure>)"),
                   QStringLiteral("g,nl,f"));
    ASSERT_EQ(p.panel.devicePixelRatioF(), ratio);
    TTDXMessage message(&p.problem);
    message.Steps = {QStringLiteral("intro")};
    TfrmPopupMsg popup(&p.panel, &message, false, false, false, false);
    popup.show();
    // The equation palette and the assignment's navigation strip.
    TfrmToolPalette palette;
    palette.show();
    TTDXExerciseInfo item;
    item.Title = QStringLiteral("A rectangular garden");
    TFrmNavigation navigation;
    navigation.resize(700, 38);
    navigation.AddItem(&item);
    navigation.Layout();
    navigation.show();

    const auto graph = [&](const char* name) {
        return [&p, name] {
            auto* control = rirtest::shownControl<TKvCustomGraph>(p.problem, QString::fromLatin1(name));
            return control ? Shown{control->Picture(), control->size()} : Shown{};
        };
    };
    const struct {
        const char* name;
        std::function<Shown()> shown;
    } rows[] = {
        {"graph", graph("g")},
        {"number line", graph("nl")},
        {"figure",
         [&] {
             auto* control = rirtest::shownControl<TFigureControl>(p.problem, QStringLiteral("f"));
             return control ? Shown{control->Picture(), control->size()} : Shown{};
         }},
        {"popup header strip",
         [&] {
             auto* header = popup.findChild<QLabel*>(QStringLiteral("Image1"));
             return header ? Shown{header->pixmap().toImage(), QSize(popup.FormWidth(), 45)} : Shown{};
         }},
        {"popup button",
         [&] {
             QPushButton* done = popup.DoneButton();
             return Shown{done->icon().pixmap(done->iconSize(), ratio).toImage(), done->iconSize()};
         }},
        {"equation palette button",
         [&] { return grabbed(palette.SymbolButtons().empty() ? nullptr : palette.SymbolButtons().front()); }},
        {"navigation button", [&] { return grabbed(navigation.Buttons().front()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Shown shown = row.shown();
        const QImage& picture = shown.picture;
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        if (!shown.grabbed) {
            EXPECT_EQ(picture.width(), int(std::ceil(shown.size.width() * ratio)));
            EXPECT_EQ(picture.height(), int(std::ceil(shown.size.height() * ratio)));
        }
        if (ratio == 2) {
            EXPECT_GT(splitBlocks(picture), 20);
        }
    }
    // A graph is shown at the control's size.
    auto* control = rirtest::shownControl<TKvCustomGraph>(p.problem, QStringLiteral("g"));
    ASSERT_TRUE(control);
    const QImage picture = control->Picture();
    QImage shown(control->size() * ratio, QImage::Format_ARGB32);
    shown.setDevicePixelRatio(ratio);
    shown.fill(Qt::white);
    {
        QPainter painter(&shown);
        control->ComposeTo(painter);
    }
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), picture.pixel(picture.width() / 2, picture.height() / 2));
    // A figure's surface takes the pixels it holds from the document's budget, once for its
    // placements, which share its picture and show at its size (101 units are 151.5 pixels at
    // 1.5).
    {
        GraphProblem alone(QStringLiteral(R"(<figure name="f" width="101" height="51">
            <line name="l" originx="10" originy="10" width="80" thickness="1"/></figure>)"),
                           QStringLiteral("f,f"));
        std::vector<TFigureControl*> placements;
        for (int i = 0; i < alone.problem.ObjectManager()->ControlCount(); ++i)
            if (auto* c = dynamic_cast<TFigureControl*>(alone.problem.ObjectManager()->GetControlInfo(i)->Control.data()))
                placements.push_back(c);
        ASSERT_EQ(placements.size(), 2u);
        EXPECT_EQ(alone.problem.Pictures().usedPixels(), qint64(std::ceil(101 * ratio)) * qint64(std::ceil(51 * ratio)));
        EXPECT_EQ(placements[0]->Picture().cacheKey(), placements[1]->Picture().cacheKey());
        for (TFigureControl* c : placements)
            EXPECT_EQ(c->size(), QSize(101, 51));
    }
    // The grid's lines lie on whole pixels, each like the others: the row crosses ten of them
    // beside the axis (and the plot and a label).
    const auto [runs, alike] = linesAcross(picture);
    EXPECT_GE(alike, 8) << runs << " runs";
}
