// Number lines, expected point lists and the two point cursors: the interval layout on the
// number-line control, the objects' XML, grading with tolerances and infinities, review data,
// and the example problem worked with keys and the mouse on the offscreen platform, its plane
// enlarged and printed. Pictures for a person to look at, next to the test program:
// points-before.png, points-done.png, points-enlarged.png, points-printed.png,
// points-printed-done.png, points-long-box.png.
#include <gtest/gtest.h>

#include "DisplayObjectsSupport.h"
#include "graph/FormXYGrapher.h"
#include "graph/KvGraphLabel.h"
#include "graph/TDXXYGraphControl.h"
#include "graph/TDXXYPointCursor.h"
#include "graphobjects/KvNumberLine.h"
#include "graphobjects/NumberLineCursor.h"
#include "graphobjects/RIRNumberLine.h"
#include "graphobjects/RIRPointList.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/TDXXYCursor.h"
#include "host/RIRPrinter.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace rir;
using namespace objtest;

namespace {

// Positive infinity. It is the expected value for a number-line cursor pushed past the axis end
// and for review texts such as "INF"; the matching rows compare it against its own negative.
constexpr double Inf = std::numeric_limits<double>::infinity();

// Parses the text as UTF-8 with the platform XML parser. Callers dereference documentElement() at
// once, so each literal they pass must be one well-formed element tree.
std::unique_ptr<xml::XmlDocument> parse(const QString& text)
{
    return xml::XmlParser().parse(text.toUtf8());
}

// Pictures go into the test program's directory, so each run overwrites the files of the previous
// run that have the same names.
QString picturePath(const char* name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name);
}

// A number-line control at its default 300x40 size with one plot, created with the line as its
// argument. Each table row builds its own fixture, so plot settings from one row never reach the
// next.
struct LineFixture {
    TKvNumberLine line;
    TKvNumberLinePlot* plot;
    LineFixture()
    {
        line.resize(300, 40);
        plot = Component::create<TKvNumberLinePlot>(&line);
        // Lays the axes out.
        line.grab();
    }
};

// Pending events run first so that queued layouts and repaints are in the grabbed picture. A
// failed save is only an expectation, so the test goes on.
void shoot(Shown& s, const char* name)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.panel.grab().save(picturePath(name)));
}

} // namespace

// ---------------------------------------------------------------- expected points

TEST(PointList, ReadsPtChildrenInAnyCaseAndKeepsEmptyTexts)
{
    // The root mixes a comment node, a text node, an upper-case PT, an unrelated element and an
    // attribute-less pt. Three points result: pt, PT and the bare pt, which gets empty texts.
    auto doc = parse(QStringLiteral("<points><pt x=\"1\" y=\"2\"/><!-- c -->text<PT x=\"3\"/><other x=\"9\"/><pt/></points>"));
    TTDXPointList list;
    list.ReadXML(*doc->documentElement());
    // Asserted so that the Items(2) lookups below stay in range. Items is zero-based, so Items(1)
    // is the PT element with only x="3".
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1)->X.Text(), QStringLiteral("3"));
    // Empty texts evaluate to 0.
    EXPECT_EQ(list.Items(1)->Y.EvaluateValue().toDouble(), 0);
    // Items(2) is the bare <pt/>, whose empty x text also evaluates to 0.
    EXPECT_EQ(list.Items(2)->X.EvaluateValue().toDouble(), 0);
    // Not cleared: a second read doubles the list.
    list.ReadXML(*doc->documentElement());
    EXPECT_EQ(list.Count(), 6);
    // AddPoint(0) inserts at the front and returns the new point. The written XML then starts with
    // that point's empty x and y attributes, which are written out rather than dropped, followed
    // by the first point read.
    TTDXPoint* inserted = list.AddPoint(0);
    EXPECT_EQ(inserted, list.Items(0));
    auto out = parse(QStringLiteral("<points/>"));
    list.WriteXML(*out->documentElement());
    const QString xml = out->documentElement()->toXml();
    EXPECT_TRUE(xml.contains(QStringLiteral("<pt x=\"\" y=\"\"/><pt x=\"1\" y=\"2\"/>"))) << xml.toStdString();
}

// ---------------------------------------------------------------- number-line control

TEST(NumberLineControl, DefaultsAreThoseOfAOneLineGraph)
{
    // A fresh control with no plots. LineFixture and the end-clipping rows depend on this -10..10
    // range and the fixed margins.
    TKvNumberLine line;
    EXPECT_EQ(line.AxisX().Minimum(), -10);
    EXPECT_EQ(line.AxisX().Maximum(), 10);
    EXPECT_FALSE(line.AxisY().Visible());
    EXPECT_EQ(line.size(), QSize(300, 40));
    EXPECT_EQ(line.MarginLeft(), 20);
    EXPECT_EQ(line.MarginTop(), 5);
    EXPECT_FALSE(line.AutoAdjustMargins());
}

TEST(NumberLineControl, EndsAreOrderedClippedAndGetArrows)
{
    // One clipping case: the interval ends given to the plot, then the arrow flags and end styles
    // that ComputeLayout must report.
    struct Row {
        double min, max;
        bool leftArrow, rightArrow;
        TKvNumberLinePtStyle low, high;
    };
    const Row rows[] = {
        // Reversed: the low end takes the max's style.
        {3, -2, false, false, nlptOpen, nlptClose},
        // Past the left end: line to the axis end with an arrow, no low point.
        {-20, 5, true, false, nlptNone, nlptClose},
        // Wholly left of the axis: no arrow, no low end.
        {-20, -15, false, false, nlptNone, nlptClose},
        // Within 1e-8 of the axis end counts as inside.
        {-10 - 1e-9, 10 + 1e-9, false, false, nlptClose, nlptClose},
        {-5, 30, false, true, nlptClose, nlptNone},
    };
    for (const Row& r : rows) {
        LineFixture f;
        f.plot->SetMinimum(r.min);
        f.plot->SetMaximum(r.max);
        f.plot->SetMinPointStyle(nlptClose);
        // The max style differs from the min style only for the swapped row, so the expected
        // styles show which setting moved to which end. In every other row both ends are
        // nlptClose, so an expected nlptNone can only mean the end was dropped.
        f.plot->SetMaxPointStyle(r.min > r.max ? nlptOpen : nlptClose);
        // ComputeLayout works from the axes that the fixture's grab laid out. Without that,
        // ValueToPixel would not yet map onto the 300-pixel width.
        const auto l = f.plot->ComputeLayout();
        SCOPED_TRACE(r.min);
        EXPECT_EQ(l.LeftArrow, r.leftArrow);
        EXPECT_EQ(l.RightArrow, r.rightArrow);
        EXPECT_EQ(l.LowStyle, r.low);
        EXPECT_EQ(l.HighStyle, r.high);
    }
    // The wholly-left interval again, this time for pixels. XL is clamped to the axis end -10,
    // while XR stays at the pixel of -15. That lies left of XL, so here the layout's pixel ends
    // come out reversed.
    LineFixture f;
    f.plot->SetMinimum(-20);
    f.plot->SetMaximum(-15);
    const auto l = f.plot->ComputeLayout();
    EXPECT_EQ(l.XL, f.line.AxisX().ValueToPixel(-10));
    EXPECT_EQ(l.XR, f.line.AxisX().ValueToPixel(-15));
    EXPECT_LT(l.XR, l.XL);
}

TEST(NumberLineControl, LabelsHaveAtMostTwoDecimals)
{
    // Worked values: 2.5 keeps its one decimal, 1/3 is rounded to 0.33, and -4 prints with no
    // decimal point or padded zeros.
    EXPECT_EQ(TKvNumberLinePlot::LabelText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(TKvNumberLinePlot::LabelText(1.0 / 3), QStringLiteral("0.33"));
    EXPECT_EQ(TKvNumberLinePlot::LabelText(-4), QStringLiteral("-4"));
}

// ---------------------------------------------------------------- number-line object

TEST(NumberLineObject, ReadsWritesAndConfiguresTheControl)
{
    // The first string holds the objects and the second the body, whose <control> elements put
    // each named object's control on the panel. The first plot has an empty max; the second asks
    // for interval notation with a closed min end.
    Shown s;
    s.show(QStringLiteral("<numberline name=\"nl\"><axis min=\"-4\" max=\"6\" tickspacing=\"2\"/>"
                          "<plot min=\"1\" max=\"\" maxinclude=\"1\" linecolor=\"$0000FF\" title=\"t\"/>"
                          "<plot min=\"-1\" max=\"2\" intervalnotation=\"1\" mininclude=\"1\"/>"
                          "<label x=\"1\" y=\"0\" text=\"A\"/></numberline>"),
           QStringLiteral("<control>nl</control>"));
    auto* nl = qobject_cast<TTDXNumberLine*>(s.p.FindObject(QStringLiteral("nl")));
    ASSERT_TRUE(nl);
    // With an <axis> but no labelspacing attribute the value read is -1; without any axis, the
    // next test reads -2. Either way WriteXML leaves labelspacing out, as checked at the end.
    EXPECT_EQ(nl->LabelSpacing, -1);
    ASSERT_EQ(nl->PlotCount(), 2);
    // Plot(1) is the second <plot>: mininclude="1" gives the "[" and the missing maxinclude gives
    // the ")".
    EXPECT_EQ(nl->Plot(1)->GetDescription(), QStringLiteral("[-1,2)"));
    auto* control = dynamic_cast<TKvNumberLine*>(s.control(QStringLiteral("nl")));
    ASSERT_TRUE(control);
    EXPECT_EQ(nl->GetControl(), control);
    EXPECT_EQ(control->AxisX().Minimum(), -4);
    EXPECT_EQ(control->AxisX().TickSpacing(), 2);
    // Interval notation: taller, and the labels sit higher.
    EXPECT_EQ(control->height(), 44);
    EXPECT_EQ(control->AxisX().TickLabelMargin(), 4);
    ASSERT_EQ(control->PlotCount(), 2);
    // The control's plot 0 comes from the first <plot>, whose max is empty even though maxinclude
    // is set.
    auto* only = static_cast<TKvNumberLinePlot*>(control->GetPlot(0));
    // Only the min end: no line, a hollow point.
    EXPECT_FALSE(only->ShowLine());
    // mininclude is absent, so the min end is hollow. The empty max gives nlptNone whatever
    // maxinclude says.
    EXPECT_EQ(only->MinPointStyle(), nlptOpen);
    EXPECT_EQ(only->MaxPointStyle(), nlptNone);

    // The object is written into a fresh element and checked piece by piece with contains, so only
    // the listed fragments and the absent labelspacing are pinned down.
    auto out = parse(QStringLiteral("<numberline/>"));
    nl->WriteXML(*out->documentElement());
    const QString xml = out->documentElement()->toXml();
    for (const char* part : {"<axis min=\"-4\" max=\"6\" tickspacing=\"2\"/>", "title=\"t\"", "intervalnotation=\"1\"",
                             "<label x=\"1\" y=\"0\" text=\"A\"/>"})
        EXPECT_TRUE(xml.contains(QString::fromLatin1(part))) << part << "\n" << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("labelspacing")));
}

TEST(NumberLineObject, WithoutAxisKeepsDefaultsAndBadSettingsAreReported)
{
    // a has no <axis> at all. b's axis min and the bad plot ends each fail to evaluate and must
    // each be logged under the setting's own name.
    Shown s;
    // Of b's intervals only the middle one evaluates; the others are reported and left out.
    s.show(QStringLiteral("<numberline name=\"a\"/><numberline name=\"b\"><axis min=\"1/0+\" max=\"5\"/>"
                          "<plot min=\"nosuch(1)\" max=\"2\"/><plot min=\"1\" max=\"3\"/>"
                          "<plot min=\"\" max=\"1/0+\"/></numberline>"),
           QStringLiteral("<control>a</control><control>b</control>"));
    auto* a = qobject_cast<TTDXNumberLine*>(s.p.FindObject(QStringLiteral("a")));
    ASSERT_TRUE(a);
    // Without an axis element, the object keeps LabelSpacing -2 and a tick spacing text of "1",
    // and no error for a is logged.
    EXPECT_EQ(a->LabelSpacing, -2);
    EXPECT_EQ(a->TickSpacing.Text(), QStringLiteral("1"));
    auto* b = dynamic_cast<TKvNumberLine*>(s.control(QStringLiteral("b")));
    ASSERT_TRUE(b);
    // The failed axis min leaves the control's minimum at 0, not at the control default of -10
    // seen in the defaults test.
    EXPECT_EQ(b->AxisX().Minimum(), 0);
    // Only min 1 and max 3 survive. The first plot fails on its min, and the third has an empty
    // min and a max that fails, so both are left out.
    ASSERT_EQ(b->PlotCount(), 1);
    auto* kept = static_cast<TKvNumberLinePlot*>(b->GetPlot(0));
    EXPECT_EQ(kept->Minimum(), 1);
    EXPECT_EQ(kept->Maximum(), 3);
    const QStringList log = s.p.Log();
    const QString all = log.join(u'\n');
    // Each expected header must be the tail of some log entry, after a tab. The inner search stops
    // at the first entry that matches.
    for (const char* line : {"Error in object b setting min", "Error in object b setting plot min",
                             "Error in object b setting plot max"}) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < log.size() && at < 0; ++i)
            if (log[i].endsWith(u'\t' + QString::fromLatin1(line)))
                at = i;
        ASSERT_GE(at, 0) << line << "\n" << all.toStdString();
        // The error's own message follows the line that names the setting.
        ASSERT_LT(at + 1, log.size()) << line;
        EXPECT_FALSE(log[at + 1].contains(QStringLiteral("Error in object"))) << line << "\n" << all.toStdString();
    }
    // A numberline without an axis is not an error, so nothing about a may be logged.
    EXPECT_FALSE(all.contains(QStringLiteral("Error in object a"))) << all.toStdString();
}

// ---------------------------------------------------------------- number-line cursor

TEST(NumberLineCursor, ToleranceComesFromTheFormatUnlessSet)
{
    // With no Format and no Tolerance text the tolerance is 0. "#.##" has two decimal places and
    // gives 0.01, while "#" gives 0. Once Tolerance has text, that value is used instead of the
    // one derived from the format.
    TTDXNumberLineCursor c(nullptr);
    EXPECT_EQ(c.ToleranceValue(), 0);
    c.Format = QStringLiteral("#.##");
    EXPECT_DOUBLE_EQ(c.ToleranceValue(), 0.01);
    c.Format = QStringLiteral("#");
    EXPECT_EQ(c.ToleranceValue(), 0);
    c.Tolerance.SetText(QStringLiteral("0.5"));
    EXPECT_EQ(c.ToleranceValue(), 0.5);
}

TEST(NumberLineCursor, MatchesWithToleranceAndInfinities)
{
    TTDXNumberLineCursor c(nullptr);
    struct Row {
        double value, expected;
        const char* tolerance;
        bool match;
    };
    // Format is never set, so the empty-tolerance rows run at tolerance 0. Even then 2.0 matches
    // 2.0+1e-9, and -3 matches -3-1e-9, so a slack of at least that size is always allowed. An
    // infinity matches only the same infinity: a tolerance of 1e301 does not bring 1e300 to Inf.
    const Row rows[] = {
        {2.0, 2.0, "", true},       {2.0, 2.0 + 1e-9, "", true}, {2.0, 2.1, "", false},
        {2.0, 2.1, "0.2", true},    {2.0, 2.3, "0.2", false},    {Inf, Inf, "", true},
        {-Inf, Inf, "", false},     {Inf, 1e300, "1e301", false}, {-3, -3 - 1e-9, "", true},
    };
    for (const Row& r : rows) {
        c.Value = r.value;
        // Tolerance text is set on every row, including empty text, so no row inherits the
        // previous row's tolerance.
        c.Tolerance.SetText(QString::fromLatin1(r.tolerance));
        EXPECT_EQ(c.Matches(r.expected), r.match) << r.value << " " << r.expected;
    }
}

TEST(NumberLineCursor, XmlAndReviewDataRoundTrip)
{
    TTDXNumberLineCursor c(nullptr);
    // show is absent, so Show is false. The two <points> elements hold one pt each and both are
    // read into the same list, giving 2 points.
    auto doc = parse(QStringLiteral("<nlcursor name=\"c\" graph=\"nl\" format=\"#.#\" start=\"1\" increment=\"0.5\" "
                                    "clear=\"1\"><points><pt x=\"2\"/></points><points><pt x=\"3\"/></points></nlcursor>"));
    c.ReadXML(*doc->documentElement());
    EXPECT_FALSE(c.Show);
    EXPECT_TRUE(c.ClearMarkers);
    EXPECT_EQ(c.Points.Count(), 2);
    auto out = parse(QStringLiteral("<nlcursor/>"));
    c.WriteXML(*out->documentElement());
    const QString xml = out->documentElement()->toXml();
    // increment comes back as read. tolerance was never given and Show is false, so neither
    // attribute is written.
    EXPECT_TRUE(xml.contains(QStringLiteral("increment=\"0.5\""))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("tolerance")));
    EXPECT_FALSE(xml.contains(QStringLiteral("show")));

    struct Row {
        const char* text;
        double value;
        bool restored;
    };
    // Infinity texts are read in either case. For "abc" and the empty text, Value keeps the preset
    // 7 and Restored stays false.
    const Row rows[] = {{"-inf", -Inf, true}, {"INF", Inf, true}, {"2.25", 2.25, true}, {"abc", 7, false}, {"", 7, false}};
    for (const Row& r : rows) {
        TTDXNumberLineCursor d(nullptr);
        d.Value = 7;
        auto data = parse(QStringLiteral("<data value=\"%1\"/>").arg(QString::fromLatin1(r.text)));
        d.ReadReviewData(*data->documentElement());
        EXPECT_EQ(d.Value, r.value) << r.text;
        EXPECT_EQ(d.Restored, r.restored) << r.text;
        if (r.restored) {
            auto root = parse(QStringLiteral("<r/>"));
            // WriteReviewData returns the node it adds under the given root. Reading that node
            // into a new cursor checks that infinities are written in a form ReadReviewData
            // accepts.
            auto written = d.WriteReviewData(*root->documentElement());
            TTDXNumberLineCursor e(nullptr);
            e.ReadReviewData(*written);
            EXPECT_EQ(e.Value, d.Value);
        }
    }
    c.Value = -Inf;
    // Negative infinity is formatted as this entity text, not as a digit string. The box test
    // further down expects the positive form "&inf;" in a cursor box.
    EXPECT_EQ(c.FormatNumber(c.Value), QStringLiteral("-&inf;"));
}

// ---------------------------------------------------------------- XY cursor

TEST(XYCursor, XmlReviewDataAndTexts)
{
    // customcorrectanswer="1" makes CorrectAnswerText use the customanswerx and customanswery
    // texts. Clearing the flag falls back to the first expected point, (2,3).
    TTDXXYCursor c(nullptr);
    auto doc = parse(QStringLiteral("<xycursor name=\"c\" graph=\"g\" show=\"1\" startx=\"1\" customcorrectanswer=\"1\" "
                                    "customanswerx=\"a\" customanswery=\"b\"><points><pt x=\"2\" y=\"3\"/>"
                                    "<pt x=\"4\"/></points></xycursor>"));
    c.ReadXML(*doc->documentElement());
    EXPECT_TRUE(c.Show);
    EXPECT_EQ(c.CorrectAnswerText(), QStringLiteral("(a,b)"));
    c.CustomCorrectAnswer = false;
    EXPECT_EQ(c.CorrectAnswerText(), QStringLiteral("(2,3)"));
    QString solutions;
    // Every expected point is listed with CRLF between entries; the second point has no y and
    // shows as "(4,)".
    c.GetSolutionTexts(solutions);
    EXPECT_EQ(solutions, QStringLiteral("(2,3)\r\n(4,)"));
    QString text;
    // This cursor was never displayed and has no point of its own, so both coordinates are shown
    // as "?".
    c.GetValueText(text);
    EXPECT_EQ(text, QStringLiteral("(?,?)"));

    // valuey does not parse. PointX still takes 1.5, so x is read even though the restore as a
    // whole failed.
    auto data = parse(QStringLiteral("<data valuex=\"1.5\" valuey=\"x\"/>"));
    c.ReadReviewData(*data->documentElement());
    EXPECT_EQ(c.PointX, 1.5);
    EXPECT_FALSE(c.Restored);
    data = parse(QStringLiteral("<data valuex=\"-1\" valuey=\"2\"/>"));
    c.ReadReviewData(*data->documentElement());
    EXPECT_TRUE(c.Restored);
    auto root = parse(QStringLiteral("<r/>"));
    // Once restored, the review data written back has exactly the two attributes that were read.
    const QString written = c.WriteReviewData(*root->documentElement())->toXml();
    EXPECT_EQ(written, QStringLiteral("<data valuex=\"-1\" valuey=\"2\"/>"));
}

// ---------------------------------------------------------------- the example

namespace {

// RIR_SOURCE_DIR comes from the build, so the example is read straight from the source tree.
const QString ExamplePath = QStringLiteral(RIR_SOURCE_DIR "/examples/number-line-and-point.xml");

// The example on a panel, with its objects and the controls they show.
struct Example : Shown {
    // Found by name once Display has run. Each pointer stays null if the example lacks the object
    // or it has another type, so tests assert ready() before using any of them.
    TTDXNumberLineCursor* edge = nullptr;
    TTDXXYCursor* vertex = nullptr;
    TTDXXYGraph* plane = nullptr;
    TKvNumberLine* line = nullptr;
    TTDXXYGraphControl* planeControl = nullptr;
    TTDXCursorEdit* vertexBox = nullptr;

    // HomeworkMode is set before loading. Review data, when given, is loaded after the problem but
    // before Display, so the controls are made from the restored values; the replay at the end of
    // the first example test relies on this.
    explicit Example(const QByteArray& review = QByteArray()) : Shown(QSize(560, 760))
    {
        panel.setStyleSheet(QStringLiteral("background: white;"));
        p.HomeworkMode = true;
        p.LoadFromFile(ExamplePath);
        if (!review.isEmpty())
            p.LoadReviewDataFromBytes(review);
        p.Display(&panel);
        // Lets events queued by Display run before the controls are looked up and grabbed.
        QCoreApplication::processEvents();
        edge = qobject_cast<TTDXNumberLineCursor*>(p.FindObject(QStringLiteral("edge")));
        vertex = qobject_cast<TTDXXYCursor*>(p.FindObject(QStringLiteral("vertex")));
        plane = qobject_cast<TTDXXYGraph*>(p.FindObject(QStringLiteral("plane")));
        line = dynamic_cast<TKvNumberLine*>(control(QStringLiteral("line")));
        planeControl = dynamic_cast<TTDXXYGraphControl*>(control(QStringLiteral("plane")));
        vertexBox = qobject_cast<TTDXCursorEdit*>(control(QStringLiteral("vertex")));
    }
    bool ready() const { return edge && vertex && plane && line && planeControl && vertexBox; }
};

// Counts the blobs on a graph that are point cursors. The tests use it to show a graph holds
// exactly one student point, or none once the answer is checked.
int pointCursorsOn(TKvCustomGraph* graph)
{
    int n = 0;
    for (int i = 0; i < graph->BlobCount(); ++i)
        n += dynamic_cast<TTDXXYPointCursor*>(graph->GetBlob(i)) != nullptr;
    return n;
}

// Tells of every widget painted while it lives.
class PaintSpy : public QObject {
public:
    // Installed on the application, the filter sees paint events of every widget, including
    // offscreen print controls. It is removed in the destructor, so the callback, which captures
    // test locals by reference, is not called after they are gone.
    explicit PaintSpy(std::function<void(QWidget*)> onPaint) : m_onPaint(std::move(onPaint))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintSpy() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType())
            m_onPaint(static_cast<QWidget*>(o));
        // Returning false lets every paint event go through unchanged; the spy only watches.
        return false;
    }

private:
    std::function<void(QWidget*)> m_onPaint;
};

// The pixel of a value pair on a graph control.
QPoint pixelOf(TTDXXYGraphControl* graph, double x, double y)
{
    // Each axis maps its own value, so the point is the centre of the value pair before any
    // snapping.
    return QPoint(graph->AxisX().ValueToPixel(x), graph->AxisY().ValueToPixel(y));
}

} // namespace

TEST(PointCursorsExample, PlacedWithKeysAndMouseCheckedAndReplayed)
{
    // Filled inside the inner block and read after it ends, so the replay below runs on a second
    // Example built after the first is destroyed.
    QString review;
    {
        Example s;
        // The example loads without errors.
        EXPECT_TRUE(s.p.Log().isEmpty()) << s.p.Log().join(u'\n').toStdString();
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(s.edge->PointCursor());
        ASSERT_TRUE(s.vertex->PointCursor());
        // The XY cursor sits on the real graph's inline control, snaps to its tick spacings and
        // holds the graph's enlarged-window hooks.
        EXPECT_EQ(s.vertex->PointCursor()->Graph(), s.planeControl);
        EXPECT_EQ(s.plane->InlineControl(), s.planeControl);
        EXPECT_EQ(s.vertex->PointCursor()->SnapIntervalX(), 1);
        EXPECT_EQ(s.vertex->PointCursor()->SnapIntervalY(), 1);
        EXPECT_TRUE(s.plane->Attached);
        EXPECT_TRUE(s.plane->OnEnlargedShow && s.plane->OnEnlargedOK);
        EXPECT_EQ(s.vertexBox->Text(), QStringLiteral("(0,0)"));
        EXPECT_TRUE(s.line->isEnabled());
        // Each Nudge moves one snap interval, so the steps below are half units.
        EXPECT_EQ(s.edge->PointCursor()->SnapIntervalX(), 0.5);
        shoot(s, "points-before.png");

        // Left five half steps: -2.5.
        s.line->setFocus();
        // The cursor is selected on its graph before nudging. Five steps of -0.5 land on -2.5, so
        // the cursor starts at 0.
        s.edge->PointCursor()->Graph()->SetSelectedBlob(s.edge->PointCursor());
        for (int i = 0; i < 5; ++i)
            s.edge->PointCursor()->Nudge(-1, 0);
        EXPECT_DOUBLE_EQ(s.edge->Value, -2.5);
        // Far right: past the axis means plus infinity, and back.
        for (int i = 0; i < 20; ++i)
            s.edge->PointCursor()->Nudge(1, 0);
        EXPECT_EQ(s.edge->Value, Inf);
        for (int i = 0; i < 20; ++i)
            s.edge->PointCursor()->Nudge(-1, 0);
        EXPECT_LT(s.edge->Value, 5);
        // Moved with bsTracking places the point as a drag would, and the cursor's Value follows
        // it.
        s.edge->PointCursor()->Moved(bsTracking, -2.5, 0);
        EXPECT_DOUBLE_EQ(s.edge->Value, -2.5);

        // The plane's point: arrow keys on the graph move it a tick at a time.
        s.planeControl->SetSelectedBlob(s.vertex->PointCursor());
        // Snap is 1 on both axes, so two Right and three Up presses from the start (0,0) give
        // (2,3), and the box follows.
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(s.planeControl, Qt::Key_Right);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(s.planeControl, Qt::Key_Up);
        EXPECT_EQ(s.vertex->PointX, 2);
        EXPECT_EQ(s.vertex->PointY, 3);
        EXPECT_EQ(s.vertexBox->Text(), QStringLiteral("(2,3)"));

        // The mouse drags it near (-2, 3); it snaps onto the grid.
        const QPoint from(s.vertex->PointCursor()->ViewX(), s.vertex->PointCursor()->ViewY());
        EXPECT_LE((from - pixelOf(s.planeControl, 2, 3)).manhattanLength(), 1);
        // The release point is offset by (3,-2) pixels from (-2,3), so the grid snap has to bring
        // it back exactly onto (-2,3).
        const QPoint to = pixelOf(s.planeControl, -2, 3) + QPoint(3, -2);
        QTest::mousePress(s.planeControl, Qt::LeftButton, Qt::NoModifier, from);
        {
            // Built by hand with LeftButton in the held buttons, so the control receives the move
            // as a drag between press and release.
            QMouseEvent move(QEvent::MouseMove, QPointF(to), s.planeControl->mapToGlobal(QPointF(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(s.planeControl, &move);
        }
        QTest::mouseRelease(s.planeControl, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_EQ(s.vertex->PointX, -2);
        EXPECT_EQ(s.vertex->PointY, 3);
        EXPECT_EQ(s.vertexBox->Text(), QStringLiteral("(-2,3)"));
        EXPECT_TRUE(s.vertex->PointCursor()->IsSelected());
        // The graph builds its control anew when values change: the student's point stays.
        TTDXXYPointCursor* placed = s.vertex->PointCursor();
        // Rebuilding with the second argument true must keep the very same cursor object, one of
        // it, at x -2.
        s.plane->ConfigureGraphControl(*s.planeControl, true);
        EXPECT_EQ(pointCursorsOn(s.planeControl), 1);
        EXPECT_EQ(s.vertex->PointCursor(), placed);
        EXPECT_EQ(placed->LocationX(), -2);

        // Enter on the placed point asks for Check Answer, each time.
        int requests = 0;
        // Counts requests for both Return and Enter. The handler is cleared before the real
        // CheckAnswer below.
        s.p.OnCheckAnswerRequest = [&](QObject*) { ++requests; };
        QTest::keyClick(s.planeControl, Qt::Key_Return);
        QTest::keyClick(s.planeControl, Qt::Key_Enter);
        EXPECT_EQ(requests, 2);
        // Enter and "." are swallowed on the number line; other keys pass.
        int key = Qt::Key_Period;
        // GraphKeyDown takes the key by reference and sets it to 0 when it takes the key.
        s.edge->GraphKeyDown(key);
        EXPECT_EQ(key, 0);
        key = Qt::Key_Left;
        s.edge->GraphKeyDown(key);
        EXPECT_EQ(key, Qt::Key_Left);
        s.p.OnCheckAnswerRequest = nullptr;

        // Both answers are graded correct, so the example expects -2.5 on the line and (-2,3) on
        // the plane. Grading removes both point cursors and puts answer markers at those places.
        // The plane's marker sits on the inline control, and the plane drops its enlarged-window
        // hooks.
        s.p.CheckAnswer();
        EXPECT_TRUE(s.edge->Correct);
        EXPECT_TRUE(s.vertex->Correct);
        EXPECT_TRUE(s.edge->Finished);
        EXPECT_FALSE(s.edge->PointCursor());
        EXPECT_FALSE(s.vertex->PointCursor());
        EXPECT_EQ(pointCursorsOn(s.planeControl), 0);
        ASSERT_TRUE(s.edge->AnswerMarker());
        EXPECT_EQ(s.edge->AnswerMarker()->LocationX(), -2.5);
        ASSERT_TRUE(s.vertex->AnswerMarker());
        EXPECT_EQ(s.vertex->AnswerMarker()->LocationX(), -2);
        EXPECT_EQ(s.vertex->AnswerMarker()->LocationY(), 3);
        EXPECT_EQ(s.vertex->AnswerMarker()->Graph(), s.planeControl);
        EXPECT_FALSE(s.plane->Attached);
        EXPECT_FALSE(s.plane->OnEnlargedShow || s.plane->OnEnlargedOK);
        shoot(s, "points-done.png");
        // Taken after checking, while the problem still exists; the inner block's end then
        // destroys this first Example.
        s.p.GetReviewDataText(review);
    }
    // The review text carries the same value attributes the cursors' ReadReviewData read.
    EXPECT_TRUE(review.contains(QStringLiteral("value=\"-2.5\""))) << review.toStdString();
    EXPECT_TRUE(review.contains(QStringLiteral("valuex=\"-2\" valuey=\"3\""))) << review.toStdString();

    // A second problem built from that review text must come back with both students' points.
    Example again(review.toUtf8());
    ASSERT_TRUE(again.ready());
    EXPECT_DOUBLE_EQ(again.edge->Value, -2.5);
    EXPECT_EQ(again.vertex->PointX, -2);
    EXPECT_EQ(again.vertex->PointY, 3);
}

TEST(PointCursorsExample, HelpLineFollowsEachCursorsState)
{
    Example s;
    ASSERT_TRUE(s.ready());
    const QString follow =
        QStringLiteral("Use the arrow keys to move the graph cursor, then press enter to plot a point.");
    const QString unselected =
        QStringLiteral("Click Check Answer, or click on the point to select it for moving or deleting.");
    struct Row {
        bool numberLine;
        int mode;
        bool selected, testMode;
        QString text;
    };
    // Mode 0 gives the same text to both cursor kinds. In mode 1 a selected cursor's text depends
    // on its kind and on TestMode, while an unselected cursor gets the same text in every case.
    const Row rows[] = {
        {false, 0, true, false, follow},
        {false, 1, true, true,
         QStringLiteral("Use the arrow keys to move the graph cursor, then click Next Question or Previous Question.")},
        {false, 1, true, false, QStringLiteral("Use the arrow keys to move the graph cursor, then click Check Answer.")},
        {false, 1, false, false, unselected},
        {false, 1, false, true, unselected},
        {true, 0, true, false, follow},
        {true, 1, true, true,
         QStringLiteral("Use the arrow keys to plot your point, then click Next Question or Previous Question.")},
        {true, 1, true, false, QStringLiteral("Use the arrow keys to plot your point, then click Check Answer.")},
        {true, 1, false, false, unselected},
        {true, 1, false, true, unselected},
    };
    for (const Row& r : rows) {
        // The number-line cursor is upcast so both kinds go through the same TTDXCursorObject
        // calls.
        TTDXCursorObject* cursor = r.numberLine ? static_cast<TTDXCursorObject*>(s.edge) : s.vertex;
        TTDXXYPointCursor* point = cursor->PointCursor();
        ASSERT_TRUE(point);
        point->SetMode(r.mode);
        point->Graph()->SetSelectedBlob(r.selected ? point : nullptr);
        s.p.TestMode = r.testMode;
        // The control info is built by hand from the cursor's own control and the cursor, with the
        // remaining arguments empty.
        TTDXControlInfo info(s.control(cursor->Name()), cursor, nullptr, QString(), 0, 0);
        // Preset text shows that GetHelpText replaces it; with no point cursor, at the end, it
        // must clear it.
        QString text = QStringLiteral("stale");
        cursor->GetHelpText(info, text);
        EXPECT_EQ(text, r.text) << (r.numberLine ? "number line" : "xy") << " mode " << r.mode << " selected "
                                << r.selected << " test " << r.testMode;
    }
    // The problem's instruction line shows the help of the cursor at work: the XY cursor's
    // while both wait, the number line's once the XY cursor is finished.
    s.p.TestMode = false;
    for (TTDXCursorObject* cursor : {static_cast<TTDXCursorObject*>(s.edge), static_cast<TTDXCursorObject*>(s.vertex)}) {
        cursor->PointCursor()->SetMode(1);
        cursor->PointCursor()->Graph()->SetSelectedBlob(cursor->PointCursor());
    }
    QString line;
    s.p.GetInputInstructions(line);
    EXPECT_EQ(line, QStringLiteral("Use the arrow keys to move the graph cursor, then click Check Answer."));
    // Finished is set by hand, with no grading, and then reset, so only the choice of which
    // cursor's help is shown changes.
    s.vertex->Finished = true;
    s.p.GetInputInstructions(line);
    EXPECT_EQ(line, QStringLiteral("Use the arrow keys to plot your point, then click Check Answer."));
    s.vertex->Finished = false;

    // No point cursor: no help line.
    TTDXNumberLineCursor lone(nullptr);
    QString text = QStringLiteral("stale");
    TTDXControlInfo info(nullptr, &lone, nullptr, QString(), 0, 0);
    lone.GetHelpText(info, text);
    EXPECT_EQ(text, QString());
}

TEST(PointCursorsExample, ThePointFollowsIntoTheEnlargedWindowAndBack)
{
    Example s;
    ASSERT_TRUE(s.ready());
    // The cursor on the inline graph control. After each window closes it must still be this same
    // object.
    TTDXXYPointCursor* inline_ = s.vertex->PointCursor();
    ASSERT_TRUE(inline_);
    // Placed at (1,1) and selected, so the copy in the window is expected to start there,
    // selected.
    inline_->Moved(bsTracking, 1, 1);
    s.planeControl->SetSelectedBlob(inline_);
    ASSERT_TRUE(s.planeControl->EnlargeButton);

    // OK: the window shows the one point where the inline one is; what the student does there
    // comes back.
    int shown = 0;
    // The callback answers the dialog opened by the next enlarge. Its return value becomes the
    // dialog's result, OK here and Cancel in the second case.
    s.boxes.answerDialog([&](QDialog& dialog) {
        ++shown;
        auto* window = dynamic_cast<TFrmXYGrapher*>(&dialog);
        TTDXXYPointCursor* c = window ? window->PointCursor() : nullptr;
        EXPECT_TRUE(c);
        if (!c)
            return int(QDialog::Rejected);
        // The window's graph gets one cursor of its own, carrying the inline cursor's place, snap,
        // mode and selection.
        EXPECT_EQ(pointCursorsOn(window->Graph()), 1);
        EXPECT_EQ(c->LocationX(), 1);
        EXPECT_EQ(c->LocationY(), 1);
        EXPECT_EQ(c->SnapIntervalX(), 1);
        EXPECT_EQ(c->Mode(), 1);
        EXPECT_TRUE(c->IsSelected());
        window->resize(520, 560);
        window->show();
        QCoreApplication::processEvents();
        // With snap 1, three Left presses and one Down from (1,1) give (-2,0).
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window->Graph(), Qt::Key_Left);
        QTest::keyClick(window->Graph(), Qt::Key_Down);
        EXPECT_EQ(c->LocationX(), -2);
        EXPECT_EQ(c->LocationY(), 0);
        EXPECT_TRUE(window->grab().save(picturePath("points-enlarged.png")));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(s.planeControl->EnlargeButton.data(), Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    // Accepting copies the window's place back onto the same inline cursor. The object property
    // and the box follow, and no second cursor is added to the inline graph.
    ASSERT_EQ(s.vertex->PointCursor(), inline_);
    EXPECT_EQ(inline_->LocationX(), -2);
    EXPECT_EQ(inline_->LocationY(), 0);
    EXPECT_EQ(s.vertex->PointX, -2);
    EXPECT_EQ(s.vertexBox->Text(), QStringLiteral("(-2,0)"));
    EXPECT_EQ(pointCursorsOn(s.planeControl), 1);

    // Cancel: the move made in the window is dropped.
    s.boxes.answerDialog([&](QDialog& dialog) {
        ++shown;
        auto* window = dynamic_cast<TFrmXYGrapher*>(&dialog);
        if (window && window->PointCursor())
            window->PointCursor()->Moved(bsTracking, 4, 4);
        return int(QDialog::Rejected);
    });
    // EnlargeCurrent opens the same window as the enlarge button.
    s.plane->EnlargeCurrent();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(inline_->LocationX(), -2);
    EXPECT_EQ(s.vertex->PointX, -2);
    EXPECT_EQ(s.vertexBox->Text(), QStringLiteral("(-2,0)"));

    // Once checked the cursor lets go of the window: the enlarged graph shows the answer
    // marker and no point to move.
    s.p.CheckAnswer();
    EXPECT_FALSE(s.vertex->Correct);
    s.p.CheckAnswer();
    s.p.CheckAnswer();
    ASSERT_TRUE(s.vertex->Finished);
    // A finished cursor has no point cursor, so the window shows none and its graph holds no point
    // cursors.
    s.boxes.answerDialog([&](QDialog& dialog) {
        ++shown;
        auto* window = dynamic_cast<TFrmXYGrapher*>(&dialog);
        EXPECT_TRUE(window && !window->PointCursor());
        if (window) {
            EXPECT_EQ(pointCursorsOn(window->Graph()), 0);
        }
        return int(QDialog::Accepted);
    });
    s.plane->EnlargeCurrent();
    EXPECT_EQ(shown, 3);
}

TEST(PointCursorsExample, PrintedPagesShowTheStudentsPoints)
{
    Example s;
    ASSERT_TRUE(s.ready());
    // Both students' points are placed directly, with no keys.
    s.edge->PointCursor()->Moved(bsTracking, -2.5, 0);
    s.vertex->PointCursor()->Moved(bsTracking, 2, 3);
    TTDXXYPointCursor* inline_ = s.vertex->PointCursor();

    // A high-resolution Letter PDF in a temporary directory. The page picture checked is drawn
    // separately through DrawPageToBitmap.
    QTemporaryDir dir;
    QPrinter qprinter(QPrinter::HighResolution);
    qprinter.setOutputFormat(QPrinter::PdfFormat);
    qprinter.setOutputFileName(dir.filePath(QStringLiteral("points.pdf")));
    qprinter.setPageSize(QPageSize(QPageSize::Letter));
    TTDXPrinter printer;
    printer.SetPrinter(&qprinter);
    printer.SetProblem(&s.p);

    // What the cursors show on the printed graphs when the printer paints them onto the page
    // (it frees them afterwards).
    struct Seen {
        bool plane = false, line = false;
        int lineWidth = 0;
        // edge.y is not a coordinate. It records 0 when the number-line cursor is on the printed
        // line and 1 when it is on another graph.
        QPointF point, marker, edge;
        bool pointOnPlane = false, markerOnPlane = false;
        QString box;
    } seen;
    PaintSpy spy([&](QWidget* w) {
        // Paints outside printing, such as the screen controls, are ignored.
        if (!s.p.Printing)
            return;
        // The printed plane is told apart by identity. The printed box and line are the ones of
        // the right type that are not the screen's.
        if (w && w == s.plane->PrintControl()) {
            seen.plane = true;
            if (TTDXXYPointCursor* c = s.vertex->PointCursor()) {
                seen.point = QPointF(c->LocationX(), c->LocationY());
                seen.pointOnPlane = c->Graph() == w;
            }
            if (TKvGraphLabel* m = s.vertex->AnswerMarker()) {
                seen.marker = QPointF(m->LocationX(), m->LocationY());
                seen.markerOnPlane = m->Graph() == w;
            }
        } else if (auto* box = qobject_cast<TTDXCursorEdit*>(w); box && box->Cursor == s.vertex && box != s.vertexBox) {
            seen.box = box->Text();
        } else if (auto* line = dynamic_cast<TKvNumberLine*>(w); line && line != s.line) {
            seen.line = true;
            seen.lineWidth = line->width();
            if (TTDXXYPointCursor* c = s.edge->PointCursor())
                seen.edge = QPointF(c->LocationX(), c->Graph() == line ? 0 : 1);
        }
    });
    // Each print clears seen, prepares the pages, draws a page into an image and saves it. seen
    // therefore holds only what that print painted.
    const auto print = [&](const char* picture) {
        seen = Seen();
        printer.Prepare();
        EXPECT_GE(printer.PageCount(), 1);
        QImage page;
        printer.DrawPageToBitmap(page, 0, 1.0);
        EXPECT_TRUE(page.save(picturePath(picture)));
    };

    // The printed graphs get points of their own at the student's places.
    print("points-printed.png");
    EXPECT_TRUE(seen.plane && seen.line);
    EXPECT_TRUE(seen.pointOnPlane);
    // The printed copies sit at the student's places, and the number-line cursor is on the printed
    // line (0 in edge.y).
    EXPECT_EQ(seen.point, QPointF(2, 3));
    EXPECT_EQ(seen.edge, QPointF(-2.5, 0));
    // The number line spans the printed text's width, as it spans the screen's.
    EXPECT_GT(seen.lineWidth, s.line->width() / 2);
    EXPECT_EQ(seen.box, QStringLiteral("(2,3)"));
    // The screen keeps its point, and its box still follows it.
    EXPECT_EQ(s.vertex->PointCursor(), inline_);
    EXPECT_EQ(inline_->Graph(), s.planeControl);
    EXPECT_TRUE(s.plane->Attached);
    s.planeControl->SetSelectedBlob(inline_);
    // Down moves the screen point to (2,2) and the box follows. Up puts it back at (2,3) so the
    // check below is graded correct.
    QTest::keyClick(s.planeControl, Qt::Key_Down);
    EXPECT_EQ(s.vertex->PointY, 2);
    EXPECT_EQ(s.vertexBox->Text(), QStringLiteral("(2,2)"));
    QTest::keyClick(s.planeControl, Qt::Key_Up);

    // Finished: the printed graph shows the answer marker and the printed box the answer.
    s.p.CheckAnswer();
    ASSERT_TRUE(s.vertex->Finished);
    ASSERT_TRUE(s.vertex->Correct);
    print("points-printed-done.png");
    EXPECT_TRUE(seen.markerOnPlane);
    EXPECT_EQ(seen.marker, QPointF(2, 3));
    EXPECT_EQ(seen.box, QStringLiteral("(2,3)"));
    // Once the answer is finished, no point cursor is painted on the printed plane, so seen.point
    // keeps its default.
    EXPECT_EQ(seen.point, QPointF());
}

TEST(PointCursorBox, ItsPictureForAPageHasAllFourEdges)
{
    // A lowered bevel's light edges would vanish on white paper.
    Example s;
    ASSERT_TRUE(s.ready());
    // The page is painted with no style sheet.
    s.panel.setStyleSheet(QString()); // the page's look, not the white test panel's
    TTDXControlInfo* info = s.p.ObjectManager()->FindControlInfo(s.vertexBox);
    ASSERT_TRUE(info);
    const QPalette before = s.vertexBox->palette();
    // The 1x1 image is only the starting value. The edges are measured on whatever size the
    // picture has after PaintControl.
    QImage picture(1, 1, QImage::Format_ARGB32);
    s.vertex->PaintControl(*info, picture);
    ASSERT_FALSE(picture.isNull());
    const int w = picture.width(), h = picture.height();
    // Inked: darker than the light grey a page shows as white.
    const auto inkedShare = [&](QPoint from, QPoint step, int count) {
        int inked = 0;
        for (int i = 0; i < count; ++i)
            inked += qGray(picture.pixel(from + i * step)) < 200;
        return double(inked) / count;
    };
    struct Edge {
        const char* name;
        QPoint from, step;
        int count;
    };
    // Each side runs from a corner in one-pixel steps along its whole length.
    const Edge edges[] = {{"top", {0, 0}, {1, 0}, w},
                          {"bottom", {0, h - 1}, {1, 0}, w},
                          {"left", {0, 0}, {0, 1}, h},
                          {"right", {w - 1, 0}, {0, 1}, h}};
    for (const Edge& e : edges)
        EXPECT_GT(inkedShare(e.from, e.step, e.count), 0.8) << e.name << " edge of a " << w << " x " << h << " picture";
    // The screen's box keeps its colours.
    EXPECT_EQ(s.vertexBox->palette(), before);
}

TEST(PointCursorBox, GrowsWithItsTextAndTheLineIsLaidOutAgain)
{
    EditorFieldKind fields;
    Shown s(QSize(640, 300));
    // Tick spacing 0.0001 lets the XY point land on four-decimal values, which the "#.####" format
    // shows. The fields f and h follow each box on the same line (br="0").
    s.show(QStringLiteral("<xygraph name=\"g\"><xaxis min=\"-5\" max=\"5\" tickspacing=\"0.0001\"/>"
                          "<yaxis min=\"-5\" max=\"5\" tickspacing=\"0.0001\"/></xygraph>"
                          "<numberline name=\"l\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/></numberline>"
                          "<xycursor name=\"c\" graph=\"g\" show=\"1\" format=\"#.####\"><points><pt x=\"1\" y=\"1\"/>"
                          "</points></xycursor><nlcursor name=\"n\" graph=\"l\" show=\"1\"/><field name=\"f\"/>"
                          "<field name=\"h\"/>"),
           QStringLiteral("<control>g</control><control>l</control><text>Point: </text><control br=\"0\">c</control>"
                          "<control br=\"0\">f</control><text>Value: </text><control br=\"0\">n</control>"
                          "<control br=\"0\">h</control>"));
    QCoreApplication::processEvents();
    auto* xy = qobject_cast<TTDXXYCursor*>(s.p.FindObject(QStringLiteral("c")));
    auto* nl = qobject_cast<TTDXNumberLineCursor*>(s.p.FindObject(QStringLiteral("n")));
    QWidget* fieldAfterXY = s.control(QStringLiteral("f"));
    QWidget* fieldAfterNL = s.control(QStringLiteral("h"));
    ASSERT_TRUE(xy && nl && xy->PointCursor() && nl->PointCursor() && fieldAfterXY && fieldAfterNL);

    struct Row {
        const char* what;
        TTDXCursorObject* cursor;
        QWidget* after;
        std::function<void()> move;
        QString text;
    };
    // Each move lengthens the box text. The number-line point goes to 100, past the axis max of 5,
    // so its box shows the infinity text.
    const Row rows[] = {
        {"long numbers", xy, fieldAfterXY, [&] { xy->PointCursor()->Moved(bsTracking, 1.2345, -4.3219); },
         QStringLiteral("(1.2345,-4.3219)")},
        {"infinity", nl, fieldAfterNL, [&] { nl->PointCursor()->Moved(bsTracking, 100, 0); },
         QStringLiteral("&inf;")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto* box = qobject_cast<TTDXCursorEdit*>(s.control(row.cursor->Name()));
        ASSERT_TRUE(box);
        // Width before the move, compared after the events from the move have run.
        const int before = box->width();
        row.move();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->Text(), row.text);
        EXPECT_GT(box->width(), before);
        // The box keeps the size it grew to, sits one pixel above its frame, and what follows
        // it on the line moved along.
        EXPECT_EQ(box->minimumSize(), box->size());
        const TRVControlItemInfo* item = s.itemOf(box);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->vShift, -1); // one pixel less than its frame of two
        EXPECT_TRUE(item->vShiftAbs);
        // The following field starts at or right of the box's right edge, so the line was laid out
        // again after the box grew.
        EXPECT_GE(row.after->x(), box->x() + box->width()) << row.after->x() << " " << box->geometry().right();
    }
    shoot(s, "points-long-box.png");
}

// In authoring view a cursor places no point: every box shows the start in a disabled box of
// the authoring colour, sized to its text even when the student would not see it, and the
// cursor's own hidden box is set in italics.
TEST(PointCursorBox, AuthoringViewShowsTheStartInAColouredDisabledBox)
{
    // The authoring colour set on the problem. In authoring view each box's base colour must equal
    // it; in student view it is white.
    constexpr TColor Background = 0x99CCFF;
    // show="0" marks the hidden cursors. The start "1+" of bad fails to evaluate, and its box then
    // shows 0. shown.output in the body is the output box of shown.
    const QString objects = QStringLiteral(
        "<xygraph name=\"g\"><xaxis min=\"-5\" max=\"5\" tickspacing=\"1\"/><yaxis min=\"-5\" max=\"5\" "
        "tickspacing=\"1\"/></xygraph><numberline name=\"l\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/>"
        "</numberline><xycursor name=\"shown\" graph=\"g\" show=\"1\" startx=\"2\" starty=\"3\"/>"
        "<xycursor name=\"hidden\" graph=\"g\" show=\"0\" startx=\"-1\" starty=\"4\"/>"
        "<nlcursor name=\"n\" graph=\"l\" show=\"0\" start=\"3\"/>"
        "<nlcursor name=\"bad\" graph=\"l\" show=\"1\" start=\"1+\"/>");
    const QString body = QStringLiteral(
        "<control>g</control><control>l</control><control>shown</control><control>hidden</control>"
        "<control>n</control><control>bad</control><control>shown.output</control>");
    // Each view gets its own panel and problem, so nothing from the student run carries into the
    // authoring run.
    for (bool view : {false, true}) {
        SCOPED_TRACE(view ? "authoring view" : "student view");
        Shown s(QSize(640, 900));
        s.p.AuthoringView = view;
        s.p.AuthoringVarBackground = Background;
        s.show(objects, body);
        QCoreApplication::processEvents();
        struct Row {
            const char* what;
            QString name, propName, text;
            bool italic, sized;
        };
        // Boxes of hidden cursors get a width and italics only in authoring view; in student view
        // their width is 0.
        const Row rows[] = {
            {"shown xy box", QStringLiteral("shown"), QString(), QStringLiteral("(2,3)"), false, true},
            {"hidden xy box", QStringLiteral("hidden"), QString(), QStringLiteral("(-1,4)"), view, view},
            {"hidden line box", QStringLiteral("n"), QString(), QStringLiteral("3"), view, view},
            {"start that fails", QStringLiteral("bad"), QString(), QStringLiteral("0"), false, true},
            // Outside authoring view an output box shows the correct answer, here none: (0,0).
            {"output box", QStringLiteral("shown"), QStringLiteral("output"),
             view ? QStringLiteral("(2,3)") : QStringLiteral("(0,0)"), false, true},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            TTDXCursorEdit* box = nullptr;
            // Every control info is scanned for the name and property name, and the last match
            // wins. The plain box has an empty PropName.
            for (int i = 0; i < s.p.ObjectManager()->ControlCount(); ++i) {
                TTDXControlInfo* info = s.p.ObjectManager()->GetControlInfo(i);
                if (info->NamedObject && info->NamedObject->Name() == r.name && info->PropName == r.propName)
                    box = qobject_cast<TTDXCursorEdit*>(info->Control.data());
            }
            ASSERT_TRUE(box);
            EXPECT_EQ(box->Text(), r.text);
            EXPECT_EQ(box->EqFont().italic(), r.italic);
            EXPECT_EQ(box->width() > 0, r.sized);
            EXPECT_EQ(box->isEnabled(), !view);
            EXPECT_EQ(box->palette().color(QPalette::Base), view ? color::toQColor(Background) : QColor(Qt::white));
            // A grown box keeps its size as its least only outside authoring view.
            if (r.sized) {
                EXPECT_EQ(box->minimumSize() == box->size(), !view);
            }
            auto* cursor = qobject_cast<TTDXCursorObject*>(s.p.FindObject(r.name));
            ASSERT_TRUE(cursor);
            // A point cursor exists only outside authoring view.
            EXPECT_EQ(cursor->PointCursor() != nullptr, !view);
        }
    }
}

TEST(PointCursorsExample, TheXYCursorTakesTheGraphsKeysFromItsManagerAndGivesThemBack)
{
    Example s;
    ASSERT_TRUE(s.ready());
    // The graph control has its manager, which took the keys first; the cursor took them over.
    ASSERT_TRUE(s.planeControl->Manager());
    // Calls the graph's key handler directly with the key by reference, and returns the key as the
    // handler left it.
    auto press = [&](int key) {
        s.planeControl->OnKeyDown(*s.planeControl, key, {});
        return key;
    };
    EXPECT_EQ(press(Qt::Key_Period), 0) << "the cursor's handler takes the period";
    // The cursor gone (as when its object is freed before the graph), the manager's handler,
    // which leaves the period alone, has the keys again.
    s.planeControl->DetachKeyDown(s.vertex);
    ASSERT_TRUE(s.planeControl->OnKeyDown);
    EXPECT_EQ(press(Qt::Key_Period), int(Qt::Key_Period));
}
