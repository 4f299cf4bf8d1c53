// The example of metafile pictures (examples/metafile-pictures.xml: an equation and a drawing
// stored as WMF, a chart stored as EMF) displayed offscreen as a student sees it. A picture of
// the display is saved next to the test program (metafile-pictures.png) for a person to look at.
#include <gtest/gtest.h>

#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRProblem.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

using namespace rir;

TEST(MetafileExample, ThePicturesOfTheStatementAreDrawnFromTheirRecords)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QWidget panel;
    panel.resize(760, 520);
    panel.setStyleSheet(QStringLiteral("background: white;"));
    panel.show();

    TTDXProblem p;
    p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/metafile-pictures.xml"));
    EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    p.Display(&panel);
    QCoreApplication::processEvents();
    const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/metafile-pictures.png")));

    // Each picture's own colours show (the chart's red bar, the drawing's blue ellipse, the
    // equation's red arrowhead), and no placeholder's grey fill (the three placeholders would
    // cover some 100,000 pixels; edges drawn smooth leave a few hundred of that grey).
    auto count = [&](QColor c) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb px = shot.pixel(x, y);
                n += std::abs(qRed(px) - c.red()) < 8 && std::abs(qGreen(px) - c.green()) < 8
                    && std::abs(qBlue(px) - c.blue()) < 8;
            }
        return n;
    };
    EXPECT_GT(count(QColor(220, 60, 60)), 400);
    EXPECT_GT(count(QColor(30, 90, 220)), 400);
    EXPECT_GT(count(QColor(200, 0, 0)), 20);
    EXPECT_LT(count(QColor(240, 240, 240)), 5000);
}
