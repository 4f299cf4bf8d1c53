// The problem's authoring flags as the graph objects read them: in authoring view every graph,
// chart and grapher control is coloured with the authoring background and takes no input; in
// an authoring tool a graph leaves its clicks to the tool and object controls carry "@" + the
// object's name as their help keyword.
#include "XYGraphSupport.h"

#include "graphobjects/KvBarChart.h"
#include "graphobjects/KvNumberLine.h"
#include "graphobjects/KvPieChart.h"
#include "graphobjects/FormSDGrapher.h"
#include "graphobjects/SDGrapher.h"
#include "problem/RIRNamedObject.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>

using namespace rir;
using namespace xygtest;

namespace {

constexpr TColor Background = 0x99CCFF; // an authoring colour unlike any default

// A problem of the given objects with the given controls, displayed with its flags set first.
struct FlaggedProblem {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QWidget panel;
    TTDXProblem problem;

    FlaggedProblem(const QString& objects, const QString& shown, bool view, bool mode)
    {
        panel.resize(640, 900);
        panel.show();
        problem.AuthoringView = view;
        problem.AuthoringMode = mode;
        problem.AuthoringVarBackground = Background;
        problem.LoadFromBytes(problemDocument(objects, shown));
        problem.Display(&panel);
    }
    TTDXXYGraph* graph(const QString& name) const { return dynamic_cast<TTDXXYGraph*>(problem.FindObject(name)); }
    // The control placed for object `name` with the property `propName`.
    QWidget* control(const QString& name, const QString& propName = QString()) const
    {
        TTDXObjectManager* m = problem.ObjectManager();
        for (int i = 0; i < m->ControlCount(); ++i) {
            TTDXControlInfo* info = m->GetControlInfo(i);
            if (info->NamedObject && info->NamedObject->Name() == name && info->PropName == propName)
                return info->Control.data();
        }
        return nullptr;
    }
};

const QString Objects = QStringLiteral(R"(<xygraph name="g"><xaxis min="-5" max="5" tickspacing="1"/>
  <yaxis min="-5" max="5" tickspacing="1"/></xygraph>
  <numberline name="l"><axis min="-5" max="5" tickspacing="1"/></numberline>
  <piechart name="p" title="P"><data desc="a" value="1"/><data desc="b" value="2"/></piechart>
  <barchart name="b"><axis min="0" max="5" tickspacing="1"/><bar value="2" text="a"/></barchart>
  <sdgrapher name="s" graph="g"><reqobject name="L"/></sdgrapher>)");

} // namespace

TEST(AuthoringView, GraphAndChartControlsTakeTheAuthoringColourAndNoInput)
{
    const TColor defaultPlotColor = TKvNumberLine().PlotColor();
    for (bool view : {false, true}) {
        SCOPED_TRACE(view ? "authoring view" : "student view");
        FlaggedProblem fp(Objects, QStringLiteral("g,l,p,b,s,s.output"), view, false);
        EXPECT_TRUE(fp.problem.Log().isEmpty()) << fp.problem.Log().join(u'\n').toStdString();
        const TColor colour = view ? Background : clWhite;

        struct Row {
            const char* what;
            QWidget* control;
            TColor plotColour; // clNone: not compared
            bool enabled;
        };
        auto* graph = dynamic_cast<TKvCustomGraph*>(fp.control(QStringLiteral("g")));
        const Row rows[] = {
            // The grapher's button takes the graph control for its drawing, unless in authoring view.
            {"xy graph", graph, clWhite, !view},
            {"number line", fp.control(QStringLiteral("l")), view ? Background : defaultPlotColor, false},
            {"pie chart", fp.control(QStringLiteral("p")), clNone, false},
            {"bar chart", fp.control(QStringLiteral("b")), clNone, false},
            {"grapher output", fp.control(QStringLiteral("s"), QStringLiteral("output")), clNone, true},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            auto* g = dynamic_cast<TKvCustomGraph*>(r.control);
            ASSERT_TRUE(g);
            EXPECT_EQ(g->Color(), colour);
            if (r.plotColour != clNone) {
                EXPECT_EQ(g->PlotColor(), r.plotColour);
            }
            EXPECT_EQ(g->isEnabled(), r.enabled);
        }
        // The grapher's button: disabled, and the graph is not taken for drawing.
        auto* s = dynamic_cast<TTDXSDGrapher*>(fp.problem.FindObject(QStringLiteral("s")));
        ASSERT_TRUE(s && s->Button());
        EXPECT_EQ(s->Button()->isEnabled(), !view);
        EXPECT_EQ(fp.graph(QStringLiteral("g"))->Attached, !view);
        EXPECT_EQ(static_cast<bool>(dynamic_cast<TTDXXYGraphControl&>(*graph).OnEnterKey), !view);
        // A picture for a person to look at.
        QCoreApplication::processEvents();
        const QString dir = QDir::tempPath() + QStringLiteral("/rir-shots");
        QDir().mkpath(dir);
        fp.panel.grab().save(dir + (view ? QStringLiteral("/authoring-view.png") : QStringLiteral("/student-view.png")));
    }
}

// A graph with an interaction opens its tool window on a click, unless an authoring tool runs
// the problem; there every object's control names its object in its help keyword.
TEST(AuthoringMode, GraphClicksAreLeftToTheToolAndControlsNameTheirObjects)
{
    const QString objects = QStringLiteral(R"(<xygraph name="g"><plot type="function" fx="2*x">
      <interaction><Param varname="a" min="0" max="1" inc="1"/></interaction></plot></xygraph>
      <numberline name="l"><axis min="-5" max="5" tickspacing="1"/></numberline>)");
    for (bool mode : {false, true}) {
        SCOPED_TRACE(mode ? "authoring tool" : "player");
        FlaggedProblem fp(objects, QStringLiteral("g,l"), false, mode);
        auto* graph = dynamic_cast<TTDXXYGraphControl*>(fp.control(QStringLiteral("g")));
        ASSERT_TRUE(graph);
        EXPECT_EQ(static_cast<bool>(graph->OnGraphClick), !mode);
        // Configuring the control again keeps it so.
        fp.graph(QStringLiteral("g"))->ConfigureGraphControl(*graph, true);
        EXPECT_EQ(static_cast<bool>(graph->OnGraphClick), !mode);
        for (const QString& name : {QStringLiteral("g"), QStringLiteral("l")}) {
            const QVariant keyword = fp.control(name)->property(TTDXNamedObject::HelpKeywordProperty);
            EXPECT_EQ(keyword.toString(), mode ? u'@' + name : QString()) << name.toStdString();
        }
    }
}
