// Graphs and number lines on a screen of a higher pixel density (QT_SCALE_FACTOR 2 or 1.5):
// their pictures hold the screen's pixels, so that lines and tick labels come out sharp, and
// they show at the size of the control.
#include "XYGraphSupport.h"

#include "common/ShownControls.h"
#include "graph/KvGraphFrame.h"

#include <QCoreApplication>
#include <QPainter>
#include <QProcess>

using namespace rir;
using namespace xygtest;

namespace {

constexpr char ScaledRun[] = "RIR_TEST_PIXEL_DENSITY";

} // namespace

TEST(PixelDensity, GraphsAndNumberLinesAreDrawnWithTheScreensPixels)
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
        <numberline name="nl"><axis min="-5" max="5" tickspacing="1"/><plot min="-1" max="2"/></numberline>)"),
                   QStringLiteral("g,nl"));
    ASSERT_EQ(p.panel.devicePixelRatioF(), ratio);
    for (const char* name : {"g", "nl"}) {
        SCOPED_TRACE(name);
        auto* control = rirtest::shownControl<TKvCustomGraph>(p.problem, QString::fromLatin1(name));
        ASSERT_TRUE(control);
        const QImage picture = control->Picture();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_EQ(picture.width(), int(std::ceil(control->width() * ratio)));
        EXPECT_EQ(picture.height(), int(std::ceil(control->height() * ratio)));
        // Shown at the control's size.
        QImage shown(control->size() * ratio, QImage::Format_ARGB32);
        shown.setDevicePixelRatio(ratio);
        shown.fill(Qt::white);
        {
            QPainter painter(&shown);
            control->ComposeTo(painter);
        }
        EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), picture.pixel(picture.width() / 2, picture.height() / 2));
        // Drawn with the screen's pixels, not a picture of the control's size enlarged: at 2
        // some blocks of 2 x 2 pixels hold more than one colour (an edge inside a pixel of its own).
        if (ratio == 2) {
            int split = 0;
            for (int y = 0; y + 1 < picture.height(); y += 2)
                for (int x = 0; x + 1 < picture.width(); x += 2) {
                    const QRgb c = picture.pixel(x, y);
                    split += c != picture.pixel(x + 1, y) || c != picture.pixel(x, y + 1) || c != picture.pixel(x + 1, y + 1);
                }
            EXPECT_GT(split, 20);
        }
    }
}
