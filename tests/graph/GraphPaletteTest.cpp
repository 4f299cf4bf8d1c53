// The drawing palette and the problem's graph control: the button layout in both orientations
// from the keywords, the buttons following the manager, the palette's clicks (tools, style,
// delete, Clear All through its question, Help), the position line, and the control docking
// the palette, its plot-click message and its Enter key. With RIR_SHEET_DIR set, pictures of
// the control with its palette docked and of the palette standing beside a graph are written
// there for a look.
#include "graph/FormGraphPalette.h"
#include "graph/GraphManager.h"
#include "graph/GraphObjectFactory.h"
#include "graph/TDXXYGraphControl.h"
#include "PlotTestSupport.h"
#include "platform/fonts/FakeFontEngine.h"
#include "platform/ui/ScriptedUiService.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <optional>

using namespace rir;

namespace {

// The place of every button a layout shows; a button missing from the map is hidden.
using Places = std::map<QString, QPoint>;

Places placesOf(TfrmGraphPalette& p)
{
    const std::pair<const char*, QWidget*> all[] = {
        {"select", p.btnSelect}, {"point", p.btnPoint}, {"line", p.btnLine},     {"parabup", p.btnParabolaDown},
        {"parabside", p.btnParabolaSide}, {"circle", p.btnCircle}, {"fill", p.btnFill}, {"solid", p.btnSolid},
        {"dashed", p.btnDashed}, {"style", p.imgStyle}, {"clear", p.btnClearAll}, {"delete", p.btnDelete},
        {"help", p.btnHelp}};
    Places out;
    for (const auto& [name, w] : all)
        if (w->isVisibleTo(&p))
            out[QString::fromLatin1(name)] = w->pos();
    return out;
}

// A 240 x 240 control whose plot is (20, 20)-(220, 220) for -10..10 on both axes, ticks every
// 1: a value v lies at pixel 120 + 10 v across and 120 - 10 v down, also with the palette
// docked under it.
struct PaletteGraph {
    std::optional<ScopedFontEngine> fonts;
    ui::ScriptedUiService service;
    ui::ScopedUiService scoped{service};
    TTDXXYGraphControl graph;
    // Real fonts only for pictures to look at.
    explicit PaletteGraph(bool realFonts = false)
    {
        if (!realFonts)
            fonts.emplace(std::make_unique<FakeFontEngine>());
        plottest::SetUpTickGraph(graph);
        graph.SetShowPalette(true);
        graph.Picture();
    }
    TGraphManager& manager() { return *graph.Manager(); }
    TfrmGraphPalette& palette() { return *graph.Palette(); }
    static QPoint px(double x, double y)
    {
        return QPoint(int(std::lround(120 + 10 * x)), int(std::lround(120 - 10 * y)));
    }
    void move(QPoint p)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), graph.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&graph, &e);
    }
    void click(double x, double y)
    {
        const QPoint p = px(x, y);
        move(p);
        QTest::mousePress(&graph, Qt::LeftButton, {}, p);
        QTest::mouseRelease(&graph, Qt::LeftButton, {}, p);
    }
    void press(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    IEditableGraphObject* draw(QAbstractButton* tool, std::initializer_list<TKvGraphPt> pts)
    {
        press(tool);
        for (const TKvGraphPt& p : pts)
            click(p.X, p.Y);
        return manager().GetSelectedObject();
    }
    std::vector<QAbstractButton*> downTools()
    {
        std::vector<QAbstractButton*> out;
        TfrmGraphPalette& p = palette();
        for (TPaletteButton* b : {p.btnSelect, p.btnPoint, p.btnLine, p.btnParabolaDown, p.btnParabolaSide,
                                  p.btnCircle, p.btnFill})
            if (b->Down())
                out.push_back(b);
        return out;
    }
};

} // namespace

TEST(GraphPalette, ButtonLayoutFromKeywordsInBothOrientations)
{
    struct Row {
        bool vertical;
        QString keywords;
        Places places;
    };
    const Places bottomRow{{"delete", {51, 49}}, {"clear", {111, 49}}, {"help", {88, 50}}};
    auto with = [](Places a, const Places& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const std::vector<Row> rows{
        // Every button: the tool row runs from 8 to 192 under the position line.
        {false, QString(),
         with(bottomRow, {{"select", {8, 22}}, {"point", {31, 22}}, {"line", {54, 22}}, {"parabup", {77, 22}},
                          {"parabside", {100, 22}}, {"circle", {123, 22}}, {"fill", {146, 22}}, {"solid", {169, 22}},
                          {"dashed", {170, 33}}, {"style", {169, 44}}})},
        // Three buttons are centred; the style buttons and picture are hidden.
        {false, QStringLiteral("line,circle"),
         with(bottomRow, {{"select", {65, 22}}, {"line", {88, 22}}, {"circle", {111, 22}}})},
        // Keywords in any case, separated by blanks, in any order: the row keeps its own order.
        {false, QStringLiteral("REGION Point"),
         with(bottomRow, {{"select", {65, 22}}, {"point", {88, 22}}, {"fill", {111, 22}}})},
        // The style buttons alone would overlap Clear All: they move right of it.
        {false, QStringLiteral("style"),
         with(bottomRow, {{"select", {77, 22}}, {"solid", {150, 22}}, {"dashed", {151, 33}}, {"style", {150, 44}}})},
        {false, QStringLiteral("nothing-known"), with(bottomRow, {{"select", {88, 22}}})},
        // The vertical column ends with the style picture's bottom at 217, above Delete at 222.
        {true, QString(),
         {{"select", {9, 7}}, {"point", {9, 32}}, {"line", {9, 57}}, {"parabup", {9, 82}}, {"parabside", {9, 107}},
          {"circle", {9, 132}}, {"fill", {9, 157}}, {"solid", {8, 182}}, {"dashed", {9, 193}}, {"style", {7, 204}},
          {"delete", {4, 222}}, {"help", {10, 246}}, {"clear", {4, 269}}}},
        {true, QStringLiteral("parabside, \"style\""),
         {{"select", {9, 7}}, {"parabside", {9, 32}}, {"solid", {8, 57}}, {"dashed", {9, 68}}, {"style", {7, 79}},
          {"delete", {4, 222}}, {"help", {10, 246}}, {"clear", {4, 269}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keywords.toStdString() + (row.vertical ? " vertical" : " horizontal"));
        TfrmGraphPalette p;
        p.SetVertical(row.vertical);
        p.SetToolKeywords(row.keywords);
        EXPECT_EQ(placesOf(p), row.places);
        EXPECT_EQ(p.size(), row.vertical ? QSize(41, 296) : QSize(197, 72));
        EXPECT_EQ(p.lblCursor->isVisibleTo(&p), !row.vertical);
        if (!row.vertical) {
            EXPECT_EQ(p.lblCursor->geometry(), QRect(0, 0, 197, 16));
        }
    }
}

TEST(GraphPalette, KeywordsAreLaidOutAgainOnlyWhenTheyChange)
{
    TfrmGraphPalette p;
    const std::pair<QWidget*, const char*> hints[] = {
        {p.btnSelect, "Select object"},          {p.btnPoint, "Plot point"},
        {p.btnLine, "Plot line"},                {p.btnParabolaDown, "Plot vertical parabola "},
        {p.btnParabolaSide, "Plot horizontal parabola"}, {p.btnCircle, "Plot circle"},
        {p.btnFill, "Fill region"},              {p.btnSolid, "Make line solid"},
        {p.btnDashed, "Make line dashed"},       {p.btnClearAll, "Clear all drawn objects"},
        {p.btnDelete, "Delete current object"},  {p.btnHelp, "Help"}};
    for (const auto& [w, hint] : hints)
        EXPECT_EQ(w->toolTip(), QString::fromLatin1(hint));
    p.SetToolKeywords(QStringLiteral("line"));
    EXPECT_TRUE(p.btnLine->isVisibleTo(&p));
    EXPECT_FALSE(p.btnCircle->isVisibleTo(&p));
    p.btnLine->move(0, 0);
    p.SetToolKeywords(QStringLiteral("LINE")); // the same in another case: nothing is laid out
    EXPECT_EQ(p.btnLine->pos(), QPoint(0, 0));
    p.SetToolKeywords(QString()); // empty shows every button
    EXPECT_EQ(p.btnLine->pos(), QPoint(54, 22));
    EXPECT_TRUE(p.btnCircle->isVisibleTo(&p));
    EXPECT_TRUE(p.ToolKeywords().isEmpty());
    // Turning the palette lays it out again; turning it to the same side does not.
    p.btnLine->move(0, 0);
    p.SetVertical(false);
    EXPECT_EQ(p.btnLine->pos(), QPoint(0, 0));
    p.SetVertical(true);
    EXPECT_EQ(p.btnLine->pos(), QPoint(9, 57));
}

TEST(GraphPalette, BackgroundIsRoundedAwayFromTheGraph)
{
    TfrmGraphPalette p;
    const QColor form(154, 174, 210);
    auto pixel = [&](QPoint at) { return p.grab().toImage().pixelColor(at); };
    // Under a graph the top corners are square (under the white position line), the bottom
    // corners rounded on white.
    EXPECT_EQ(pixel({0, 0}), QColor(Qt::white));
    EXPECT_EQ(pixel({0, 17}), form);
    EXPECT_EQ(pixel({195, 17}), form);
    EXPECT_EQ(pixel({0, 71}), QColor(Qt::white));
    EXPECT_EQ(pixel({196, 71}), QColor(Qt::white));
    EXPECT_EQ(pixel({180, 60}), form);
    // Beside a graph the right side is square and the corners on the left are rounded.
    p.SetVertical(true);
    EXPECT_EQ(pixel({40, 0}), form);
    EXPECT_EQ(pixel({0, 0}), QColor(120, 147, 195));
    p.SetColor(RGBColor(200, 100, 50));
    EXPECT_EQ(pixel({40, 295}), QColor(200, 100, 50));
}

TEST(GraphPalette, ToolButtonsChooseAndFollowTheTool)
{
    PaletteGraph g;
    TfrmGraphPalette& p = g.palette();
    EXPECT_EQ(p.Manager(), g.graph.Manager());
    g.press(p.btnLine);
    EXPECT_EQ(g.manager().ToolNumber(), 2);
    EXPECT_EQ(g.downTools(), std::vector<QAbstractButton*>{p.btnLine});
    // A second click on the pressed tool leaves no tool.
    g.press(p.btnLine);
    EXPECT_EQ(g.manager().ToolNumber(), 0);
    EXPECT_TRUE(g.downTools().empty());
    // The manager's tool is shown, one button at a time.
    const std::pair<int, QAbstractButton*> rows[] = {{1, p.btnSelect},       {2, p.btnLine},
                                                     {3, p.btnCircle},       {4, p.btnParabolaDown},
                                                     {5, p.btnParabolaSide}, {6, p.btnPoint}};
    for (const auto& [tool, button] : rows) {
        g.manager().SetCurrentTool(tool);
        EXPECT_EQ(g.downTools(), std::vector<QAbstractButton*>{button}) << tool;
    }
    // A tool without a button leaves the buttons as they are; no tool releases them all.
    g.manager().SetCurrentTool(7);
    EXPECT_EQ(g.downTools(), std::vector<QAbstractButton*>{p.btnPoint});
    g.manager().SetCurrentTool(0);
    EXPECT_TRUE(g.downTools().empty());
    // The fill tool is chosen by its button, which stays down.
    g.press(p.btnFill);
    EXPECT_EQ(g.manager().ToolNumber(), 14);
    EXPECT_EQ(g.downTools(), std::vector<QAbstractButton*>{p.btnFill});
}

TEST(GraphPalette, StyleDeleteAndClearFollowTheSelection)
{
    PaletteGraph g;
    TfrmGraphPalette& p = g.palette();
    auto styleEnabled = [&] {
        EXPECT_EQ(p.btnSolid->isEnabled(), p.btnDashed->isEnabled());
        return p.btnDashed->isEnabled();
    };
    EXPECT_FALSE(p.btnClearAll->isEnabled());
    EXPECT_FALSE(p.btnDelete->isEnabled());
    // Without a selection the style follows the tool: no style for circles and points.
    struct Row {
        int tool;
        bool enabled;
    };
    for (const Row& row : {Row{3, false}, Row{6, false}, Row{7, true}, Row{2, true}, Row{0, true}}) {
        g.manager().SetCurrentTool(row.tool);
        EXPECT_EQ(styleEnabled(), row.enabled) << row.tool;
        EXPECT_TRUE(p.btnSolid->Down());
    }

    // Dashed for the next line; the finished line is selected and shown dashed.
    g.press(p.btnDashed);
    EXPECT_EQ(g.manager().DefaultLineStyle, 1);
    IEditableGraphObject* line = g.draw(p.btnLine, {{0, 0}, {3, 3}});
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetLineStyle(), 1);
    EXPECT_TRUE(p.btnDashed->Down());
    EXPECT_FALSE(p.btnSolid->Down());
    EXPECT_TRUE(p.btnDelete->isEnabled());
    EXPECT_TRUE(p.btnClearAll->isEnabled());
    // Solid makes the selected line solid and the default solid.
    g.press(p.btnSolid);
    EXPECT_EQ(line->GetLineStyle(), 0);
    EXPECT_EQ(g.manager().DefaultLineStyle, 0);

    // A selected circle has no line style.
    IEditableGraphObject* circle = g.draw(p.btnCircle, {{-5, -5}, {-3, -5}});
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(g.manager().ToolNumber(), 1);
    EXPECT_FALSE(styleEnabled());
    EXPECT_TRUE(p.btnDelete->isEnabled());
    // Delete removes the selected object and selects the one left, a dashed line again.
    g.press(p.btnDashed);
    g.press(p.btnDelete);
    EXPECT_EQ(g.manager().StudentObjectCount(), 1);
    EXPECT_EQ(g.manager().GetSelectedObject(), line);
    EXPECT_TRUE(p.btnDelete->isEnabled());
    EXPECT_TRUE(styleEnabled());
    EXPECT_TRUE(p.btnSolid->Down());
    // The last one gone, nothing is left to delete or clear.
    g.press(p.btnDelete);
    EXPECT_EQ(g.manager().StudentObjectCount(), 0);
    EXPECT_FALSE(p.btnDelete->isEnabled());
    EXPECT_FALSE(p.btnClearAll->isEnabled());
}

TEST(GraphPalette, ClearAllAsksFirst)
{
    PaletteGraph g;
    TfrmGraphPalette& p = g.palette();
    g.draw(p.btnLine, {{0, 0}, {3, 3}});
    g.draw(p.btnPoint, {{-4, 2}});
    ASSERT_EQ(g.manager().StudentObjectCount(), 2);

    g.service.answer(ui::ResultCancel);
    g.press(p.btnClearAll);
    ASSERT_EQ(g.service.messages().size(), 1u);
    const auto& m = g.service.messages()[0];
    EXPECT_EQ(m.text, QStringLiteral("This will clear all objects drawn on your graph. Are you sure you \r\nwant to "
                                     "continue?"));
    EXPECT_EQ(m.type, ui::MessageType::Confirmation);
    EXPECT_EQ(m.buttons, ui::MessageButtons::YesCancel);
    EXPECT_EQ(g.manager().StudentObjectCount(), 2);

    // With the fill tool chosen, Yes clears everything and leaves no tool.
    g.press(p.btnFill);
    g.service.answer(ui::ResultYes);
    g.press(p.btnClearAll);
    EXPECT_EQ(g.manager().StudentObjectCount(), 0);
    EXPECT_EQ(g.manager().ToolNumber(), 0);
    EXPECT_TRUE(g.downTools().empty());
    EXPECT_FALSE(p.btnClearAll->isEnabled());
}

TEST(GraphPalette, PositionLineHelpAndLettingGoOfTheManager)
{
    PaletteGraph g;
    TfrmGraphPalette& p = g.palette();
    int positions = 0, helps = 0, controlHelps = 0;
    p.OnPositionChange = [&](TGraphManager&) { ++positions; };
    g.graph.OnPaletteHelp = [&](TTDXXYGraphControl& sender) {
        EXPECT_EQ(&sender, &g.graph);
        ++controlHelps;
    };
    g.press(p.btnPoint);
    g.move(PaletteGraph::px(2, -3));
    EXPECT_EQ(p.lblCursor->text(), g.manager().GetPositionText());
    EXPECT_EQ(p.lblCursor->text(), QStringLiteral("(2,-3)"));
    EXPECT_GE(positions, 1);
    g.press(p.btnHelp);
    EXPECT_EQ(controlHelps, 1);
    p.OnHelpClick = [&](TfrmGraphPalette& sender) {
        EXPECT_EQ(&sender, &p);
        ++helps;
    };
    g.press(p.btnHelp);
    EXPECT_EQ(helps, 1);

    // Vertical: no position line, but the event still comes.
    p.SetVertical(true);
    const int before = positions;
    g.move(PaletteGraph::px(4, 4));
    EXPECT_EQ(p.lblCursor->text(), QStringLiteral("(2,-3)"));
    EXPECT_EQ(positions, before + 1);

    // A palette without a manager does nothing; a freed palette is no longer called.
    TfrmGraphPalette loose;
    g.press(loose.btnClearAll);
    EXPECT_TRUE(g.service.messages().empty());
    {
        TfrmGraphPalette other;
        other.SetManager(g.graph.Manager());
    }
    g.manager().SetCurrentTool(2);
    g.move(PaletteGraph::px(1, 1));
    // A manager freed first leaves the palette with none.
    TfrmGraphPalette survivor;
    {
        TGraphObjectFactory factory;
        TKvXYGraph graph;
        TGraphManager manager(&graph, &factory);
        survivor.SetManager(&manager);
        EXPECT_EQ(survivor.Manager(), &manager);
    }
    EXPECT_EQ(survivor.Manager(), nullptr);
    g.press(survivor.btnLine);
    survivor.UpdateButtons();
}

TEST(XYGraphControl, DocksThePaletteUnderThePlot)
{
    ScopedFontEngine fonts{std::make_unique<FakeFontEngine>()};
    TTDXXYGraphControl g;
    g.resize(300, 230);
    EXPECT_EQ(g.Palette(), nullptr);
    g.SetPaletteTools(QStringLiteral("line,circle")); // kept for the palette made later
    g.SetShowPalette(true);
    ASSERT_NE(g.Palette(), nullptr);
    EXPECT_EQ(g.height(), 302);
    EXPECT_EQ(g.Palette()->geometry(), QRect((300 - 197) / 2, 230, 197, 72));
    EXPECT_EQ(g.ExtraMarginBottom(), 72);
    EXPECT_TRUE(g.Palette()->isVisibleTo(&g));
    EXPECT_EQ(g.Palette()->ToolKeywords(), QStringList({"line", "circle"}));
    EXPECT_FALSE(g.Palette()->btnPoint->isVisibleTo(g.Palette()));
    g.SetShowPalette(true); // no change
    EXPECT_EQ(g.height(), 302);
    g.SetShowPalette(false);
    EXPECT_EQ(g.height(), 230);
    EXPECT_EQ(g.ExtraMarginBottom(), 0);
    EXPECT_FALSE(g.Palette()->isVisibleTo(&g));
    // Shown again: the same palette, centred only when it was made.
    TfrmGraphPalette* first = g.Palette();
    g.resize(500, 230);
    g.SetShowPalette(true);
    EXPECT_EQ(g.Palette(), first);
    EXPECT_EQ(g.Palette()->pos(), QPoint((300 - 197) / 2, 230));
    g.SetPaletteColor(RGBColor(1, 2, 3));
    EXPECT_EQ(g.Palette()->Color(), RGBColor(1, 2, 3));
    // Clearing the parts keeps the docked palette.
    g.ClearPartsExcept(-1);
    EXPECT_EQ(g.Palette(), first);
    // A palette freed from outside is tolerated: hiding gives the height back.
    delete g.Palette();
    g.SetShowPalette(false);
    EXPECT_EQ(g.height(), 230);
}

TEST(XYGraphControl, PlotClicksObjectChangesAndEnter)
{
    PaletteGraph g;
    // No tool chosen: the press brings the message.
    g.click(1, 1);
    EXPECT_EQ(g.service.messageTexts(), QStringList{QStringLiteral("Select a tool from the palette.")});
    EXPECT_EQ(g.service.messages()[0].type, ui::MessageType::Information);
    EXPECT_EQ(g.service.messages()[0].buttons, ui::MessageButtons::Ok);
    // With a tool chosen there is no message.
    g.service.clearRecords();
    g.manager().SetCurrentTool(6);
    g.click(1, 1);
    EXPECT_TRUE(g.service.messages().empty());
    EXPECT_EQ(g.manager().StudentObjectCount(), 1);
    // With OnGraphClick only the event fires.
    g.manager().SetCurrentTool(0);
    std::vector<TKvGraphPt> clicks;
    g.graph.OnGraphClick = [&](TTDXXYGraphControl&, double x, double y) { clicks.push_back({x, y}); };
    g.click(-2, 3);
    EXPECT_TRUE(g.service.messages().empty());
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_NEAR(clicks[0].X, -2, 1e-9);
    EXPECT_NEAR(clicks[0].Y, 3, 1e-9);

    // Object changes reach the palette and the control's event.
    int changes = 0;
    g.graph.OnObjectsChange = [&](TGraphManager& m) {
        EXPECT_EQ(&m, g.graph.Manager());
        ++changes;
    };
    g.manager().DeleteStudentObjects();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(g.palette().btnClearAll->isEnabled());

    // Enter goes to OnEnterKey and no further: the dialog around the graph stays open.
    QDialog dialog;
    g.graph.setParent(&dialog);
    int enters = 0;
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    QTest::keyClick(&g.graph, Qt::Key_Return);
    g.graph.OnEnterKey = [&](TTDXXYGraphControl& sender) {
        EXPECT_EQ(&sender, &g.graph);
        ++enters;
    };
    QTest::keyClick(&g.graph, Qt::Key_Return);
    QTest::keyClick(&g.graph, Qt::Key_Enter);
    EXPECT_EQ(enters, 2);
    EXPECT_FALSE(accepted);
    g.graph.setParent(nullptr);
}

TEST(XYGraphControl, Look)
{
    const QByteArray dir = qgetenv("RIR_SHEET_DIR");
    PaletteGraph g(true);
    g.graph.SetColor(clWhite);
    g.graph.SetShowGrid(true);
    g.graph.SetGridColor(clSilver);
    TfrmGraphPalette& p = g.palette();
    g.draw(p.btnLine, {{-6, -4}, {4, 6}});
    g.draw(p.btnCircle, {{3, -3}, {6, -3}});
    g.press(p.btnParabolaDown);
    g.move(PaletteGraph::px(-5, 5));
    const QImage docked = g.graph.grab().toImage();
    EXPECT_EQ(docked.size(), QSize(240, 312));
    EXPECT_EQ(docked.pixelColor(21 + 4, 240 + 42), QColor(154, 174, 210)); // the palette under the plot
    g.graph.SetShowPalette(false);
    const QImage undocked = g.graph.grab().toImage();
    EXPECT_EQ(undocked.size(), QSize(240, 240));

    // Beside the graph, as a grapher window stands it.
    QWidget window;
    window.resize(290, 300);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(120, 147, 195));
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    g.graph.setParent(&window);
    g.graph.move(0, 30);
    p.setParent(&window);
    p.SetVertical(true);
    p.move(249, 2);
    p.show();
    g.graph.show();
    const QImage beside = window.grab().toImage();
    EXPECT_EQ(beside.pixelColor(249 + 40, 100), QColor(154, 174, 210));
    if (!dir.isEmpty()) {
        docked.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("graph_palette_docked.png")));
        undocked.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("graph_palette_undocked.png")));
        beside.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("graph_palette_beside.png")));
    }
    p.setParent(&g.graph);
    g.graph.setParent(nullptr);
}
