// The point cursor (modes, arrow markers, number-line limits, drawing) and the graphing dialog
// driven by mouse and key scripts: placing a point by a press or by Enter, closing with Enter,
// the swallowed Delete key, the prompts, the coordinates line and the buttons. With
// RIR_SHEET_DIR set a picture of the dialog is written there for a look.
#include "equation/KvEqLabel.h"
#include "graph/FormXYGrapher.h"
#include "graph/GraphManager.h"
#include "graph/TDXXYGraphControl.h"
#include "graph/TDXXYPointCursor.h"
#include "PlotTestSupport.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "platform/fonts/FakeFontEngine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace rir;

namespace {

struct CursorGraph {
    ScopedFontEngine fonts{std::make_unique<FakeFontEngine>()};
    TKvXYGraph graph;
    CursorGraph() { plottest::SetUpTickGraph(graph); }
};

constexpr TColor32 Gold = Color32(255, 203, 90, 255);
constexpr TColor32 Grey = Color32(153, 153, 153, 255);
constexpr TColor32 Black = Color32(0, 0, 0, 255);

// The dialog plotting a point on -10..10 with the cursor snapping to whole numbers.
struct PlotDialog {
    std::optional<ScopedFontEngine> fonts;
    TFrmXYGrapher dialog;
    explicit PlotDialog(bool realFonts = false)
    {
        if (!realFonts)
            fonts.emplace(std::make_unique<FakeFontEngine>());
        TTDXXYGraphControl& g = *dialog.Graph();
        g.SetAutoAdjustMargins(false);
        g.SetIsotropic(false);
        g.SetShowGrid(true);
        g.SetGridColor(clSilver);
        g.AxisX().SetTickSpacing(1);
        g.AxisY().SetTickSpacing(1);
        g.OnWarpPointer = [](QPoint) {};
        dialog.SetPlotPoint(true);
        cursor().SetSnapIntervalX(1);
        cursor().SetSnapIntervalY(1);
        dialog.show();
        g.Picture();
    }
    TTDXXYGraphControl& graph() { return *dialog.Graph(); }
    TTDXXYPointCursor& cursor() { return *dialog.PointCursor(); }
    QPoint px(double x, double y) { return QPoint(graph().AxisX().ValueToPixel(x), graph().AxisY().ValueToPixel(y)); }
    void move(QPoint p)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), graph().mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&graph(), &e);
    }
    void click(double x, double y)
    {
        move(px(x, y));
        QTest::mouseClick(&graph(), Qt::LeftButton, {}, px(x, y));
    }
    void key(Qt::Key k) { QTest::keyClick(&graph(), k); }
    QPointF at() { return {cursor().LocationX(), cursor().LocationY()}; }
};

} // namespace

TEST(XYPointCursor, AppearanceFollowsModeMarkerAndSelection)
{
    CursorGraph g;
    TTDXXYPointCursor* c = TTDXXYPointCursor::Create(&g.graph);
    struct Row {
        int mode;
        bool arrow, numberLine, selected;
        int size;
        bool guides, tracking;
    };
    const Row rows[] = {
        {0, false, false, false, 3, true, true},   {0, false, true, false, 3, false, true},
        {0, true, false, false, 8, false, false},  {0, true, true, false, 12, false, false},
        {1, false, false, true, 5, true, false},   {1, true, false, true, 5, false, false},
        {1, false, true, true, 5, false, false},   {1, false, false, false, 3, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.mode << r.arrow << r.numberLine << r.selected);
        c->NumberLine = r.numberLine;
        c->SetArrowMarker(r.arrow);
        c->SetMode(r.mode);
        c->SetSelected(r.selected); // selection changes re-apply the appearance
        c->UpdateAppearance();
        EXPECT_EQ(c->Size(), r.size);
        EXPECT_EQ(c->ShowVertLine(), r.guides);
        EXPECT_EQ(c->ShowHorzLine(), r.guides);
        EXPECT_EQ(c->IsTracking(), r.tracking);
        EXPECT_TRUE(c->StickyFocus);
    }
}

TEST(XYPointCursor, NumberLineKeepsYAtZeroAndEndsTenPixelsOut)
{
    CursorGraph g;
    TTDXXYPointCursor* c = TTDXXYPointCursor::Create(&g.graph);
    c->NumberLine = true;
    c->SetSnapIntervalX(0.5);
    struct Row {
        double x, y, wantX;
    };
    // Ten pixels are one unit on this axis.
    for (const Row& r : {Row{25, 3, 11}, Row{10.000000001, 2, 10}, Row{-12, -4, -11}, Row{3.3, 7, 3.5},
                         Row{-10, 0, -10}}) {
        c->Moved(bsDragged, r.x, r.y);
        EXPECT_NEAR(c->LocationX(), r.wantX, 1e-9) << r.x;
        EXPECT_EQ(c->LocationY(), 0) << r.x;
    }
    // Beyond the end nothing is snapped.
    g.graph.AxisX().SetMaximum(9.7);
    c->Moved(bsDragged, 50, 0);
    EXPECT_NEAR(c->LocationX(), 9.7 + g.graph.AxisX().PixelLengthToValue(10), 1e-9);
    // Off the number line the blob's own clamping holds.
    c->NumberLine = false;
    c->Moved(bsDragged, 25, 30);
    EXPECT_NEAR(c->LocationX(), 9.5, 1e-9);
    EXPECT_NEAR(c->LocationY(), 10, 1e-9);
}

TEST(XYPointCursor, DrawsDiscsAndArrowHeads)
{
    CursorGraph g;
    TTDXXYPointCursor* c = TTDXXYPointCursor::Create(&g.graph);
    auto draw = [&] {
        auto b = std::make_unique<ImageBitmap32>(100, 100);
        b->clear(0);
        c->DrawShape(*b, FixedPoint(50, 50));
        return b;
    };
    // Not placed: a grey disc.
    auto b = draw();
    EXPECT_EQ(b->pixel(50, 50), Grey);
    // Not placed, with arrow heads: four gold triangles pointing at the point, nothing on it.
    c->SetArrowMarker(true);
    b = draw();
    EXPECT_EQ(b->pixel(50, 50) >> 24, 0u);
    for (QPoint p : {QPoint(50, 44), QPoint(50, 56), QPoint(56, 50), QPoint(44, 50)})
        EXPECT_EQ(b->pixel(p.x(), p.y()), Gold) << p.x() << "," << p.y();
    EXPECT_EQ(b->pixel(50, 42) & 0xFFFFFFu, Color32(49, 97, 206) & 0xFFFFFFu); // the outline
    // On a number line only the one above.
    c->NumberLine = true;
    c->UpdateAppearance();
    b = draw();
    EXPECT_EQ(b->pixel(50, 42), Gold); // the head above, drawn higher than off the line
    EXPECT_NE(b->pixel(50, 40) >> 24, 0u);
    EXPECT_EQ(b->pixel(50, 60) >> 24, 0u);
    EXPECT_EQ(b->pixel(60, 50) >> 24, 0u);
    // Placed: black; selected, a black dot ringed in gold.
    c->NumberLine = false;
    c->SetMode(1);
    b = draw();
    EXPECT_EQ(b->pixel(50, 50), Black);
    c->SetSelected(true);
    EXPECT_EQ(c->Size(), 5);
    b = draw();
    EXPECT_EQ(b->pixel(50, 50), Black);
    EXPECT_EQ(b->pixel(54, 50), Gold);
}

TEST(XYGrapher, FirstPressPlacesThePointAndEnterCloses)
{
    PlotDialog d;
    EXPECT_TRUE(d.dialog.PlotPoint());
    EXPECT_TRUE(d.dialog.pnlStatus->isVisible());
    EXPECT_TRUE(d.dialog.btnCancel->isVisible());
    EXPECT_EQ(d.dialog.lblPrompt->text(), QStringLiteral(" Click on the graph to plot a point."));
    // The unplaced cursor follows the mouse.
    d.move(d.px(-3, 4));
    EXPECT_EQ(d.at(), QPointF(-3, 4));
    EXPECT_EQ(d.cursor().Mode(), 0);
    d.click(2, 3);
    EXPECT_EQ(d.cursor().Mode(), 1);
    EXPECT_EQ(d.at(), QPointF(2, 3));
    EXPECT_EQ(d.graph().SelectedBlob(), &d.cursor());
    EXPECT_EQ(d.dialog.lblPrompt->text(), QStringLiteral(" Click on the graph or use the arrow keys to plot a point."));
    // Placed points no longer follow the mouse; the arrow keys move the selected one.
    d.move(d.px(-5, -5));
    EXPECT_EQ(d.at(), QPointF(2, 3));
    d.key(Qt::Key_Right);
    EXPECT_EQ(d.at(), QPointF(3, 3));
    // A press elsewhere on the plot moves the point there.
    d.click(-6, 1);
    EXPECT_EQ(d.at(), QPointF(-6, 1));
    // Delete is swallowed.
    d.key(Qt::Key_Delete);
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_NE(d.dialog.PointCursor(), nullptr);
    EXPECT_EQ(d.at(), QPointF(-6, 1));
    d.key(Qt::Key_Return);
    EXPECT_FALSE(d.dialog.isVisible());
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
}

TEST(XYGrapher, EnterBeforeAnyPressPlacesThePointWhereTheCursorIs)
{
    PlotDialog d;
    d.move(d.px(-3, 4));
    d.key(Qt::Key_Return);
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_EQ(d.cursor().Mode(), 1);
    EXPECT_EQ(d.at(), QPointF(-3, 4));
    EXPECT_EQ(d.dialog.lblPrompt->text(), QStringLiteral(" Click on the point to select it."));
    d.move(d.px(5, 5));
    EXPECT_EQ(d.at(), QPointF(-3, 4));
    // Selecting it again changes the prompt.
    d.click(-3, 4);
    EXPECT_EQ(d.dialog.lblPrompt->text(), QStringLiteral(" Click on the graph or use the arrow keys to plot a point."));
    d.key(Qt::Key_Enter);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
}

TEST(XYGrapher, CoordinatesLine)
{
    PlotDialog d;
    d.cursor().SetSnapIntervalX(0.5);
    d.cursor().Moved(bsDragged, 2.5, -1);
    EXPECT_EQ(d.dialog.PositionText(), QStringLiteral("(2.5,-1) "));
    d.dialog.NumberFormat = QStringLiteral("#.##");
    d.cursor().Moved(bsDragged, 3, 2);
    EXPECT_EQ(d.dialog.PositionText(), QStringLiteral("(3.00,2.00) "));
    EXPECT_GE(d.dialog.lblPos->width(), 27);
    // Hidden coordinates are not written.
    d.dialog.SetShowPosition(false);
    d.cursor().Moved(bsDragged, -4, -4);
    EXPECT_EQ(d.dialog.PositionText(), QStringLiteral("(3.00,2.00) "));
    EXPECT_EQ(d.dialog.FormatValue(1.0 / 3), QStringLiteral("0.33"));
    EXPECT_EQ(d.dialog.FormatValue(3), QStringLiteral("3.00"));
    d.dialog.NumberFormat.clear();
    EXPECT_EQ(d.dialog.FormatValue(3), QStringLiteral("3"));
    EXPECT_EQ(d.dialog.FormatValue(-0.125), QStringLiteral("-0.13"));
}

TEST(XYGrapher, ButtonsAndLeavingPointPlotting)
{
    PlotDialog d;
    // OK and Cancel side by side, centred.
    EXPECT_EQ(d.dialog.btnOK->geometry(), QRect(86, 6, 92, 25));
    EXPECT_EQ(d.dialog.btnCancel->geometry(), QRect(188, 6, 92, 25));
    QTest::mouseClick(d.dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(d.dialog.isVisible());

    // Off: no cursor, no status line, OK alone in the middle, the graph's handlers cleared.
    const int blobs = d.graph().BlobCount();
    d.dialog.SetPlotPoint(false);
    EXPECT_EQ(d.dialog.PointCursor(), nullptr);
    EXPECT_EQ(d.graph().BlobCount(), blobs - 1);
    EXPECT_FALSE(d.graph().OnKeyDown);
    EXPECT_FALSE(d.graph().OnMouseDown);
    EXPECT_FALSE(d.graph().OnPlotClick);
    d.dialog.show();
    EXPECT_FALSE(d.dialog.pnlStatus->isVisible());
    EXPECT_FALSE(d.dialog.btnCancel->isVisible());
    EXPECT_EQ(d.dialog.btnOK->x(), (366 - 92) / 2);
    QTest::mouseClick(d.dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    // On again: a fresh cursor.
    d.dialog.SetPlotPoint(true);
    ASSERT_NE(d.dialog.PointCursor(), nullptr);
    EXPECT_EQ(d.cursor().Mode(), 0);
}

TEST(XYGrapher, Look)
{
    PlotDialog d(true);
    d.dialog.setWindowTitle(QStringLiteral("Plot a point"));
    d.move(d.px(-4, 6));
    d.click(3, -2);
    const QImage shot = d.dialog.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(366, 398));
    EXPECT_EQ(shot.pixelColor(2, 390), QColor(120, 147, 195));
    const QByteArray dir = qgetenv("RIR_SHEET_DIR");
    if (!dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("xy_grapher_dialog.png")));
}
