// A whole graph painted on the real image surface: axes with arrows and titles, grid, outline,
// a curve bounding a region, a shape and labels. With RIR_SHEET_DIR set the picture is
// written there as graph_frame_sheet.png for a look.
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphPart.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace rir;

namespace {

// y = f(x) sampled every pixel across the X range.
class CurvePlot : public TKvGraphCustomPlot {
public:
    std::function<double(double)> f;
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override
    {
        TKvGraphAxis& x = GetXAxis();
        TArrayOfFixedPoint pts;
        for (int p = x.PixelStart() - 2; p <= x.PixelEnd() + 2; ++p) {
            const double v = x.PixelToValue(p);
            pts.push_back({Fixed(p), YToFixedPixel(f(v))});
        }
        if (mono)
            DrawFixedPolyline(bitmap, pts, monoColor, 0, false, pfAlternate);
        else
            DrawStyledPolyline(bitmap, pts, OpaqueColor32(Color()), LineStyle(), 1.5f);
    }
};

} // namespace

TEST(GraphLook, TeacherSheet)
{
    TKvXYGraph g;
    g.resize(480, 420);
    g.SetColor(clWhite);
    g.SetShowGrid(true);
    g.SetGridColor(clSilver);
    g.SetShowOutline(true);
    g.SetTitle(QStringLiteral("The region under y = 6 - x\u00B2/2"));
    g.AxisX().SetRange(-6, 6);
    g.AxisY().SetRange(-4, 8);
    g.AxisX().SetTickSpacing(1);
    g.AxisY().SetTickSpacing(1);
    for (TKvGraphAxis* a : {&g.AxisX(), &g.AxisY()}) {
        a->SetShowMaxArrow(true);
        a->SetShowMinArrow(true);
        a->SetColor(clBlack);
    }
    g.AxisX().SetTitle(QStringLiteral("x"));
    g.AxisY().SetTitle(QStringLiteral("y"));

    auto* curve = Component::create<CurvePlot>(&g);
    curve->f = [](double x) { return 6 - x * x / 2; };
    curve->SetColor(clBlue);
    auto* region = Component::create<TKvGraphRegion>(&g);
    region->SetLocationX(1);
    region->SetLocationY(1);
    region->SetColor(0x80FFC0); // a light green
    region->DrawMarker = true;
    auto* shape = Component::create<TKvGraphShape>(&g);
    for (const TKvGraphPt& p : {TKvGraphPt{-5, -1}, TKvGraphPt{-3, -1}, TKvGraphPt{-4, -3}})
        shape->AddPoint(p);
    shape->SetFilled(true);
    shape->SetOutlined(true);
    shape->SetFillColor(0x60FF8000u);
    shape->SetLineColor(0xFFC06000u);

    auto* vertex = Component::create<TKvGraphLabel>(&g);
    vertex->SetText(QStringLiteral("vertex"));
    vertex->SetLocationY(6);
    vertex->SetVAlignment(taBottom);
    auto* root = Component::create<TKvGraphLabel>(&g);
    root->SetText(QStringLiteral("(2\u221A3, 0)"));
    root->SetLocationX(std::sqrt(12.0));
    root->SetSymbolColor(clRed);
    root->SetVAlignment(taBottom);
    auto* point = Component::create<TKvGraphLabel>(&g);
    point->SetLocationX(2);
    point->SetLocationY(4);
    point->SetText(QStringLiteral("P"));
    point->SetExtendToXAxis(true);
    point->SetExtendToYAxis(true);
    point->SetLabelXAxis(true);
    point->SetLabelYAxis(true);
    point->SetSymbol(grSquare);
    auto* formula = Component::create<TKvGraphLabel>(&g);
    formula->SetFormula(true);
    formula->SetText(QStringLiteral("y=6-@div{x^{2};2}"));
    formula->SetSymbol(grNone);
    formula->SetLocationX(2.5);
    formula->SetLocationY(7);
    formula->SetOnTop(true);

    const QImage img = g.Picture();
    ASSERT_EQ(img.size(), QSize(480, 420));
    const IntRect r = g.PlotRect();
    auto at = [&](double x, double y) { return img.pixel(g.AxisX().ValueToPixel(x), g.AxisY().ValueToPixel(y)); };
    // Inside the region (under the curve, above the plot's bottom) the fill shows; above the
    // curve it does not.
    EXPECT_EQ(at(1.3, 1.3) & 0xFFFFFF, 0xC0FF80u);
    EXPECT_NE(at(4.5, 7.3) & 0xFFFFFF, 0xC0FF80u);
    // The region fills down to the frame of the plot rectangle and no further.
    const int zero = g.AxisX().ValueToPixel(0);
    EXPECT_EQ(img.pixel(zero + 10, r.bottom - 2) & 0xFFFFFF, 0xC0FF80u);
    EXPECT_NE(img.pixel(zero + 10, r.bottom + 3) & 0xFFFFFF, 0xC0FF80u);
    // The outline is black.
    EXPECT_EQ(img.pixel(r.left, (r.top + r.bottom) / 2) & 0xFFFFFF, 0u);

    const QByteArray dir = qgetenv("RIR_SHEET_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(img.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("graph_frame_sheet.png"))));
    }
}

TEST(GraphLook, TheWidgetShowsItsPicture)
{
    TKvXYGraph g;
    g.resize(200, 160);
    g.SetColor(clYellow);
    g.SetPlotColor(clWhite);
    g.SetIsotropic(false);
    const QImage shown = g.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(200, 160));
    EXPECT_EQ(shown.pixel(3, 3) & 0xFFFFFF, 0xFFFF00u);     // the control's colour
    EXPECT_EQ(shown.pixel(60, 40) & 0xFFFFFF, 0xFFFFFFu);   // the plot colour
    // A change shows at the next paint; a resize rebuilds the picture at the new size.
    g.SetPlotColor(clAqua);
    EXPECT_EQ(g.grab().toImage().pixel(60, 40) & 0xFFFFFF, 0x00FFFFu);
    g.resize(300, 100);
    EXPECT_EQ(g.grab().toImage().size(), QSize(300, 100));
    EXPECT_EQ(g.Picture().size(), QSize(300, 100));
}
