// Number lines, expected point lists and the two point cursors: the interval layout on the
// number-line control, the objects' XML, grading with tolerances and infinities, review data,
// and the example problem worked with keys on the offscreen platform. Pictures for a person to
// look at, next to the test program: points-before.png, points-done.png.
#include <gtest/gtest.h>

#include "DisplayObjectsSupport.h"
#include "graph/KvGraphLabel.h"
#include "graph/TDXXYGraphControl.h"
#include "graph/TDXXYPointCursor.h"
#include "graphobjects/KvNumberLine.h"
#include "graphobjects/NumberLineCursor.h"
#include "graphobjects/RIRNumberLine.h"
#include "graphobjects/RIRPointList.h"
#include "graphobjects/TDXXYCursor.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>
#include <limits>

using namespace rir;
using namespace objtest;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

std::unique_ptr<xml::XmlDocument> parse(const QString& text)
{
    return xml::XmlParser().parse(text.toUtf8());
}

QString picturePath(const char* name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name);
}

// A stand-in XY graph: a graph control with the axes -5 .. 5 that the XY cursor attaches to.
class FakeXYGraph : public TTDXNamedObject, public XYCursorGraph {
public:
    explicit FakeXYGraph(TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("xygraph"); }
    QPointer<TTDXXYGraphControl> control;
    int hooked = 0;
    bool attached = false;
    QWidget* CreateControl(TCustomRichView*, const QStringList&, const QString&) override
    {
        control = new TTDXXYGraphControl(nullptr);
        control->AxisX().SetRange(-5, 5);
        control->AxisY().SetRange(-5, 5);
        control->resize(260, 260);
        return control;
    }
    TKvCustomGraph* CursorGraphControl() override { return control.data(); }
    double CursorSnapX() override { return 1; }
    double CursorSnapY() override { return 1; }
    void SetCursorWindowHooks(bool on, std::function<void(QDialog&)>, std::function<void(QDialog&)>) override
    {
        ++hooked;
        attached = on;
    }
};

class FakeXYGraphKind {
public:
    FakeXYGraphKind()
    {
        auto& kinds = TTDXObjectKinds::instance();
        m_saved = *kinds.findByElement(QStringLiteral("xygraph"));
        kinds.registerKind<FakeXYGraph>(QStringLiteral("xygraph"));
    }
    ~FakeXYGraphKind() { TTDXObjectKinds::instance().restore(m_saved); }

private:
    TTDXObjectKind m_saved;
};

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

void shoot(Shown& s, const char* name)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.panel.grab().save(picturePath(name)));
}

} // namespace

// ---------------------------------------------------------------- expected points

TEST(PointList, ReadsPtChildrenInAnyCaseAndKeepsEmptyTexts)
{
    auto doc = parse(QStringLiteral("<points><pt x=\"1\" y=\"2\"/><!-- c -->text<PT x=\"3\"/><other x=\"9\"/><pt/></points>"));
    TTDXPointList list;
    list.ReadXML(*doc->documentElement());
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1)->X.Text(), QStringLiteral("3"));
    // Empty texts evaluate to 0.
    EXPECT_EQ(list.Items(1)->Y.EvaluateValue().toDouble(), 0);
    EXPECT_EQ(list.Items(2)->X.EvaluateValue().toDouble(), 0);
    // Not cleared: a second read doubles the list.
    list.ReadXML(*doc->documentElement());
    EXPECT_EQ(list.Count(), 6);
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
        f.plot->SetMaxPointStyle(r.min > r.max ? nlptOpen : nlptClose);
        const auto l = f.plot->ComputeLayout();
        SCOPED_TRACE(r.min);
        EXPECT_EQ(l.LeftArrow, r.leftArrow);
        EXPECT_EQ(l.RightArrow, r.rightArrow);
        EXPECT_EQ(l.LowStyle, r.low);
        EXPECT_EQ(l.HighStyle, r.high);
    }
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
    EXPECT_EQ(TKvNumberLinePlot::LabelText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(TKvNumberLinePlot::LabelText(1.0 / 3), QStringLiteral("0.33"));
    EXPECT_EQ(TKvNumberLinePlot::LabelText(-4), QStringLiteral("-4"));
}

// ---------------------------------------------------------------- number-line object

TEST(NumberLineObject, ReadsWritesAndConfiguresTheControl)
{
    Shown s;
    s.show(QStringLiteral("<numberline name=\"nl\"><axis min=\"-4\" max=\"6\" tickspacing=\"2\"/>"
                          "<plot min=\"1\" max=\"\" maxinclude=\"1\" linecolor=\"$0000FF\" title=\"t\"/>"
                          "<plot min=\"-1\" max=\"2\" intervalnotation=\"1\" mininclude=\"1\"/>"
                          "<label x=\"1\" y=\"0\" text=\"A\"/></numberline>"),
           QStringLiteral("<control>nl</control>"));
    auto* nl = qobject_cast<TTDXNumberLine*>(s.p.FindObject(QStringLiteral("nl")));
    ASSERT_TRUE(nl);
    EXPECT_EQ(nl->LabelSpacing, -1);
    ASSERT_EQ(nl->PlotCount(), 2);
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
    auto* only = static_cast<TKvNumberLinePlot*>(control->GetPlot(0));
    // Only the min end: no line, a hollow point.
    EXPECT_FALSE(only->ShowLine());
    EXPECT_EQ(only->MinPointStyle(), nlptOpen);
    EXPECT_EQ(only->MaxPointStyle(), nlptNone);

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
    Shown s;
    s.show(QStringLiteral("<numberline name=\"a\"/><numberline name=\"b\"><axis min=\"1/0+\" max=\"5\"/></numberline>"),
           QStringLiteral("<control>a</control><control>b</control>"));
    auto* a = qobject_cast<TTDXNumberLine*>(s.p.FindObject(QStringLiteral("a")));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->LabelSpacing, -2);
    EXPECT_EQ(a->TickSpacing.Text(), QStringLiteral("1"));
    auto* b = dynamic_cast<TKvNumberLine*>(s.control(QStringLiteral("b")));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->AxisX().Minimum(), 0);
    const QString log = s.p.Log().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Error in object b setting min"))) << log.toStdString();
}

// ---------------------------------------------------------------- number-line cursor

TEST(NumberLineCursor, ToleranceComesFromTheFormatUnlessSet)
{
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
    const Row rows[] = {
        {2.0, 2.0, "", true},       {2.0, 2.0 + 1e-9, "", true}, {2.0, 2.1, "", false},
        {2.0, 2.1, "0.2", true},    {2.0, 2.3, "0.2", false},    {Inf, Inf, "", true},
        {-Inf, Inf, "", false},     {Inf, 1e300, "1e301", false}, {-3, -3 - 1e-9, "", true},
    };
    for (const Row& r : rows) {
        c.Value = r.value;
        c.Tolerance.SetText(QString::fromLatin1(r.tolerance));
        EXPECT_EQ(c.Matches(r.expected), r.match) << r.value << " " << r.expected;
    }
}

TEST(NumberLineCursor, XmlAndReviewDataRoundTrip)
{
    TTDXNumberLineCursor c(nullptr);
    auto doc = parse(QStringLiteral("<nlcursor name=\"c\" graph=\"nl\" format=\"#.#\" start=\"1\" increment=\"0.5\" "
                                    "clear=\"1\"><points><pt x=\"2\"/></points><points><pt x=\"3\"/></points></nlcursor>"));
    c.ReadXML(*doc->documentElement());
    EXPECT_FALSE(c.Show);
    EXPECT_TRUE(c.ClearMarkers);
    EXPECT_EQ(c.Points.Count(), 2);
    auto out = parse(QStringLiteral("<nlcursor/>"));
    c.WriteXML(*out->documentElement());
    const QString xml = out->documentElement()->toXml();
    EXPECT_TRUE(xml.contains(QStringLiteral("increment=\"0.5\""))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("tolerance")));
    EXPECT_FALSE(xml.contains(QStringLiteral("show")));

    struct Row {
        const char* text;
        double value;
        bool restored;
    };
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
            auto written = d.WriteReviewData(*root->documentElement());
            TTDXNumberLineCursor e(nullptr);
            e.ReadReviewData(*written);
            EXPECT_EQ(e.Value, d.Value);
        }
    }
    c.Value = -Inf;
    EXPECT_EQ(c.FormatNumber(c.Value), QStringLiteral("-&inf;"));
}

// ---------------------------------------------------------------- XY cursor

TEST(XYCursor, XmlReviewDataAndTexts)
{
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
    c.GetSolutionTexts(solutions);
    EXPECT_EQ(solutions, QStringLiteral("(2,3)\r\n(4,)"));
    QString text;
    c.GetValueText(text);
    EXPECT_EQ(text, QStringLiteral("(?,?)"));

    auto data = parse(QStringLiteral("<data valuex=\"1.5\" valuey=\"x\"/>"));
    c.ReadReviewData(*data->documentElement());
    EXPECT_EQ(c.PointX, 1.5);
    EXPECT_FALSE(c.Restored);
    data = parse(QStringLiteral("<data valuex=\"-1\" valuey=\"2\"/>"));
    c.ReadReviewData(*data->documentElement());
    EXPECT_TRUE(c.Restored);
    auto root = parse(QStringLiteral("<r/>"));
    const QString written = c.WriteReviewData(*root->documentElement())->toXml();
    EXPECT_EQ(written, QStringLiteral("<data valuex=\"-1\" valuey=\"2\"/>"));
}

// ---------------------------------------------------------------- the example

TEST(PointCursorsExample, PlacedWithKeysCheckedAndReplayed)
{
    FakeXYGraphKind fakeGraph;
    QString review;
    {
        Shown s(QSize(560, 560));
        s.panel.setStyleSheet(QStringLiteral("background: white;"));
        s.p.HomeworkMode = true;
        s.p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/number-line-and-point.xml"));
        EXPECT_TRUE(s.p.Log().isEmpty()) << s.p.Log().join(u'\n').toStdString();
        s.p.Display(&s.panel);
        auto* edge = qobject_cast<TTDXNumberLineCursor*>(s.p.FindObject(QStringLiteral("edge")));
        auto* vertex = qobject_cast<TTDXXYCursor*>(s.p.FindObject(QStringLiteral("vertex")));
        auto* line = dynamic_cast<TKvNumberLine*>(s.control(QStringLiteral("line")));
        auto* plane = dynamic_cast<FakeXYGraph*>(s.p.FindObject(QStringLiteral("plane")));
        ASSERT_TRUE(edge && vertex && line && plane && plane->control);
        ASSERT_TRUE(edge->PointCursor());
        ASSERT_TRUE(vertex->PointCursor());
        EXPECT_EQ(plane->hooked, 1);
        EXPECT_TRUE(line->isEnabled());
        EXPECT_EQ(edge->PointCursor()->SnapIntervalX(), 0.5);
        shoot(s, "points-before.png");

        // Left five half steps: -2.5.
        line->setFocus();
        edge->PointCursor()->Graph()->SetSelectedBlob(edge->PointCursor());
        for (int i = 0; i < 5; ++i)
            edge->PointCursor()->Nudge(-1, 0);
        EXPECT_DOUBLE_EQ(edge->Value, -2.5);
        // Far right: past the axis means plus infinity, and back.
        for (int i = 0; i < 20; ++i)
            edge->PointCursor()->Nudge(1, 0);
        EXPECT_EQ(edge->Value, Inf);
        for (int i = 0; i < 20; ++i)
            edge->PointCursor()->Nudge(-1, 0);
        EXPECT_LT(edge->Value, 5);

        // Enter on a placed cursor asks for Check Answer, each time; "." is swallowed.
        int requests = 0;
        s.p.OnCheckAnswerRequest = [&](QObject*) { ++requests; };
        int key = Qt::Key_Return;
        edge->GraphKeyDown(key);
        EXPECT_EQ(key, 0);
        key = Qt::Key_Enter;
        edge->GraphKeyDown(key);
        EXPECT_EQ(requests, 2);
        key = Qt::Key_Period;
        edge->GraphKeyDown(key);
        EXPECT_EQ(key, 0);
        key = Qt::Key_Left;
        edge->GraphKeyDown(key);
        EXPECT_EQ(key, Qt::Key_Left);
        s.p.OnCheckAnswerRequest = nullptr;

        edge->PointCursor()->Moved(bsTracking, -2.5, 0);
        EXPECT_DOUBLE_EQ(edge->Value, -2.5);
        // The second expected point of the plane.
        vertex->PointCursor()->Moved(bsTracking, -2, 3);
        s.p.CheckAnswer();
        EXPECT_TRUE(edge->Correct);
        EXPECT_TRUE(vertex->Correct);
        EXPECT_TRUE(edge->Finished);
        EXPECT_FALSE(edge->PointCursor());
        ASSERT_TRUE(edge->AnswerMarker());
        EXPECT_EQ(edge->AnswerMarker()->LocationX(), -2.5);
        EXPECT_EQ(vertex->AnswerMarker()->LocationX(), -2);
        EXPECT_FALSE(plane->attached);
        shoot(s, "points-done.png");
        s.p.GetReviewDataText(review);
    }
    EXPECT_TRUE(review.contains(QStringLiteral("value=\"-2.5\""))) << review.toStdString();

    Shown again;
    again.p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/number-line-and-point.xml"));
    again.p.LoadReviewDataFromBytes(review.toUtf8());
    again.p.Display(&again.panel);
    auto* edge = qobject_cast<TTDXNumberLineCursor*>(again.p.FindObject(QStringLiteral("edge")));
    auto* vertex = qobject_cast<TTDXXYCursor*>(again.p.FindObject(QStringLiteral("vertex")));
    ASSERT_TRUE(edge && vertex);
    EXPECT_DOUBLE_EQ(edge->Value, -2.5);
    EXPECT_EQ(vertex->PointX, -2);
    EXPECT_EQ(vertex->PointY, 3);
}
