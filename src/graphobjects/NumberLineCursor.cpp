/*
 * Implements the number-line cursor answer object: it reads and writes its start, increment and
 * tolerance expressions, finds its number line by name, and drives a point cursor on that line's
 * control. Each move of the point goes through PointMoved, which turns positions past either axis
 * end into infinities and stores the value when the problem accepts responses. StoreResponse reads
 * the cursor's location the same way before CheckAnswer compares Value with each expected x
 * through Matches. Review data saves Value as text, with INF and -INF for the infinities, and
 * ReadReviewData sets Restored so that Evaluate keeps the restored value instead of the start. The
 * line lookup is cached and is redone after SetProblem, ReadXML or ResetAnswer.
 */
#include "graphobjects/NumberLineCursor.h"

#include "graph/KvGraphAxis.h"
#include "graph/TDXXYPointCursor.h"
#include "graphobjects/KvNumberLine.h"
#include "graphobjects/RIRNumberLine.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "utils/KvStrUtils.h"

#include <cmath>
#include <limits>

namespace rir {

namespace {

// The value stored, with its sign, for a point placed past an end of the axis.
constexpr double Inf = std::numeric_limits<double>::infinity();

// Any error the evaluation raises reaches the caller, so each caller that must not fail wraps this
// call in a try block.
double evaluate(TTDXExpression& e)
{
    return e.EvaluateValue().toDouble();
}

} // namespace

// The three expressions start without an owner; SetProblem gives them the problem they evaluate
// in.
TTDXNumberLineCursor::TTDXNumberLineCursor(TTDXObjectHolder* owner)
    : TTDXCursorObject(owner), Start(TTDXExpression::CreateSubstituting(nullptr)),
      Increment(TTDXExpression::CreateSubstituting(nullptr)), Tolerance(TTDXExpression::CreateSubstituting(nullptr))
{
    ElementName = QStringLiteral("nlcursor");
}

TTDXNumberLineCursor::~TTDXNumberLineCursor() = default;

void TTDXNumberLineCursor::SetProblem(TTDXProblem* problem)
{
    TTDXCursorObject::SetProblem(problem);
    Start.SetOwner(problem);
    Increment.SetOwner(problem);
    Tolerance.SetOwner(problem);
    // A new problem holds other objects, so the cached line must be looked up again.
    m_lookedUp = false;
    m_graph = nullptr;
}

TTDXNumberLine* TTDXNumberLineCursor::Graph()
{
    // The flag is set even when the lookup finds nothing, so a name that names no line stays null
    // until the flag is reset; with no problem the flag stays unset and a later call tries again.
    if (!m_lookedUp && Problem()) {
        m_lookedUp = true;
        m_graph = dynamic_cast<TTDXNumberLine*>(Problem()->FindObject(GraphName.trimmed()));
    }
    return m_graph;
}

void TTDXNumberLineCursor::LogDocumentMistakes()
{
    // The lookup is done directly rather than through Graph(), so this check neither reads nor
    // fills the cache.
    if (Problem() && !dynamic_cast<TTDXNumberLine*>(Problem()->FindObject(GraphName.trimmed())))
        LogNamesNothing(QStringLiteral("graph"), GraphName, QStringLiteral("number line"),
                        QStringLiteral("the cursor's points show on no line"));
}

TKvCustomGraph* TTDXNumberLineCursor::LinkedControl()
{
    TTDXNumberLine* g = Graph();
    return g ? g->GetControl() : nullptr;
}

double TTDXNumberLineCursor::IncrementValue()
{
    if (!Increment.IsEmpty())
        return evaluate(Increment);
    // An empty increment falls back to the line's tick spacing, or to 0 when there is no line.
    TTDXNumberLine* g = Graph();
    return g ? g->TickSpacingValue() : 0;
}

double TTDXNumberLineCursor::ToleranceValue()
{
    if (!Tolerance.IsEmpty())
        return evaluate(Tolerance);
    // With no tolerance set, it comes from the format's decimals: a format with 2 decimals gives
    // 10^-2 = 0.01; a format with none gives 0, and Matches then uses SameValue.
    if (Format.isEmpty())
        return 0;
    const int d = ScanNumberText(Format).MaxDecimals;
    return d < 1 ? 0 : std::pow(10.0, -d);
}

bool TTDXNumberLineCursor::Matches(double x)
{
    // Infinities match only each other with the same sign: -Inf against -Inf is true, -Inf against
    // 5 or +Inf is false.
    if (std::isinf(x) || std::isinf(Value))
        return std::isinf(x) && std::isinf(Value) && (x > 0) == (Value > 0);
    const double tol = ToleranceValue();
    if (tol == 0)
        return SameValue(x, Value);
    // With tolerance 0.01 and Value 2.004, x = 2 differs by 0.004 and matches.
    return std::abs(x - Value) <= tol;
}

double TTDXNumberLineCursor::FirstExpectedX()
{
    return Points.Count() > 0 ? ExpectedCoordinate(0, u'x') : 0;
}

QString TTDXNumberLineCursor::CorrectAnswerText()
{
    // Either ExpectedCoordinate or FormatNumber may raise here.
    try {
        return FormatNumber(FirstExpectedX());
    } catch (const std::exception&) {
        // Named with its place: the answer is not made up.
        return UnknownAnswerText();
    }
}

double TTDXNumberLineCursor::startValue()
{
    try {
        return evaluate(Start);
    } catch (const Exception& e) {
        // A pass of the draw that another pass follows says nothing: the cursor is named as
        // it is shown with the values drawn.
        if (Problem() && !Problem()->ObjectManager()->InValuePass())
            LogAttributeFailure(QStringLiteral("start"), Start.Text(), e, QStringLiteral("the cursor starts at 0"));
        // The value drawn starts at 0 even when the failure is not logged.
        return 0;
    }
}

double TTDXNumberLineCursor::snapInterval()
{
    try {
        return IncrementValue();
    } catch (const Exception& e) {
        // Unlike startValue, this failure is logged in every pass.
        LogAttributeFailure(QStringLiteral("increment"), Increment.Text(), e, QStringLiteral("the cursor moves by 1"));
        return 1;
    }
}

void TTDXNumberLineCursor::PointMoved(double x)
{
    TKvCustomGraph* control = LinkedControl();
    TTDXXYPointCursor* cursor = PointCursor();
    double v = x;
    if (control) {
        const double min = control->AxisX().Minimum();
        const double max = control->AxisX().Maximum();
        double snap = 0;
        // Past an end, the snap interval becomes the distance to that end: on an axis from 0 to
        // 10, x = -3 gives snap 3 and the value -Inf.
        if (x < min) {
            snap = std::abs(x - min);
            v = -Inf;
        } else if (x > max) {
            snap = std::abs(x - max);
            v = Inf;
        } else {
            snap = snapInterval();
        }
        // Without a control no snap interval is set and the value is x itself.
        if (cursor)
            cursor->SetSnapIntervalX(snap);
    }
    TTDXProblem* p = Problem();
    // Value changes only when there is no problem or the problem accepts responses, but the boxes
    // show v either way.
    if (!p || p->CanStoreResponse())
        Value = v;
    UpdateBoxes(FormatNumber(v));
}

void TTDXNumberLineCursor::ReadXML(const TDomElement& element)
{
    TTDXCursorObject::ReadXML(element);
    Start.SetText(element.getAttribute(u"start"));
    Increment.SetText(element.getAttribute(u"increment"));
    Tolerance.SetText(element.getAttribute(u"tolerance"));
    // The graph name may have changed; Graph() overwrites the old pointer on its next lookup.
    m_lookedUp = false;
    CheckNumberText(QStringLiteral("start"), Start.Text(), QStringLiteral("the cursor starts at 0"));
    CheckNumberText(QStringLiteral("increment"), Increment.Text(), QStringLiteral("the cursor moves by 1"));
    CheckExpressionText(QStringLiteral("tolerance"), Tolerance.Text());
}

void TTDXNumberLineCursor::WriteXML(TDomElement& element)
{
    TTDXCursorObject::WriteXML(element);
    // Only expressions with non-blank text are written, so unset settings leave no attribute.
    const auto put = [&](const char* name, const TTDXExpression& e) {
        if (!e.Text().trimmed().isEmpty())
            element.setAttribute(QString::fromLatin1(name), e.Text());
    };
    put("start", Start);
    put("increment", Increment);
    put("tolerance", Tolerance);
}

void TTDXNumberLineCursor::Evaluate()
{
    TTDXCursorObject::Evaluate();
    // A value restored from review data is kept; otherwise the answer starts at the start value.
    if (!Restored)
        Value = startValue();
}

void TTDXNumberLineCursor::ResetAnswer()
{
    TTDXCursorObject::ResetAnswer();
    m_graph = nullptr;
    m_lookedUp = false;
}

void TTDXNumberLineCursor::StoreResponse(TTDXControlInfo&)
{
    TTDXProblem* p = Problem();
    TTDXXYPointCursor* cursor = PointCursor();
    // Nothing is stored without a problem that accepts responses or without a point cursor.
    if (!p || !p->CanStoreResponse() || !cursor)
        return;
    Value = cursor->LocationX();
    // Positions outside the axis become infinities, as in PointMoved.
    if (TKvCustomGraph* g = cursor->Graph()) {
        if (Value < g->AxisX().Minimum())
            Value = -Inf;
        else if (Value > g->AxisX().Maximum())
            Value = Inf;
    }
}

TTDXCheckStatus TTDXNumberLineCursor::CheckAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::CheckAnswer(info);
    // Reads the cursor's present location first, so the check uses where the point stands now.
    StoreResponse(info);
    bool ok = false;
    // The loop stops at the first expected point that matches; matching any one is correct.
    for (int i = 0; i < Points.Count() && !ok; ++i)
        ok = Matches(ExpectedCoordinate(i, u'x'));
    if (!ok)
        SelectPointCursor();
    Correct = ok;
    Score = ok ? GetPoints() : 0;
    return ok ? csCorrect : csWrong;
}

void TTDXNumberLineCursor::ShowCorrectAnswer(TTDXControlInfo& info)
{
    TTDXCursorObject::ShowCorrectAnswer(info);
    // Socratic problems do not count as having had their answers shown.
    if (TTDXProblem* problem = Problem(); problem && problem->ProblemType != rirSocraticEx)
        problem->CorrectAnswersShown = true;
    auto* box = qobject_cast<TTDXCursorEdit*>(info.Control.data());
    // Only input boxes show the answer text, and only when there is an expected point.
    if (box && !box->OutputBox && Points.Count() > 0)
        box->ShowText(CorrectAnswerText());
}

void TTDXNumberLineCursor::ClearAnswer(TTDXControlInfo& info)
{
    TTDXCursorObject::ClearAnswer(info);
    // The point goes back to the start value.
    if (TTDXXYPointCursor* c = PointCursor())
        c->Moved(bsTracking, startValue(), 0);
}

std::unique_ptr<TDomElement> TTDXNumberLineCursor::WriteReviewData(TDomElement&)
{
    auto data = xml::XmlNode::createElement(QStringLiteral("data"));
    QString text;
    // Infinities are written as INF and -INF, finite values in shortest form; ReadReviewData reads
    // both back.
    if (std::isinf(Value))
        text = Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    else
        text = numtext::formatShortest(Value);
    data->setAttribute(QStringLiteral("value"), text);
    return data;
}

void TTDXNumberLineCursor::ReadReviewData(const TDomElement& element)
{
    const QString text = element.getAttribute(u"value").trimmed();
    if (ascii::equal(text, u"-INF")) {
        Value = -Inf;
    } else if (ascii::equal(text, u"INF")) {
        Value = Inf;
    } else {
        const std::optional<double> v = numtext::parseDouble(text);
        // Text that does not parse, or parses to a non-finite number, leaves Value and Restored as
        // they were.
        if (!v || !std::isfinite(*v))
            return;
        Value = *v;
    }
    Restored = true;
}

void TTDXNumberLineCursor::GetResponse(rir::Value& value)
{
    value = MakeFormattedNumber(FormatNumber(Value), Value);
}

void TTDXNumberLineCursor::GetOutput(rir::Value& value)
{
    const double x = Points.Count() > 0 ? FirstExpectedX() : 0;
    value = MakeFormattedNumber(FormatNumber(x), x);
}

QString TTDXNumberLineCursor::BoxText(bool output, bool response)
{
    // An output box gets the correct answer, any other box the student's value; the response flag
    // is not used.
    return output ? CorrectAnswerText() : FormatNumber(Value);
}

QString TTDXNumberLineCursor::StartText()
{
    return FormatNumber(startValue());
}

QString TTDXNumberLineCursor::FinishedText()
{
    // When finished, a correct answer shows the student's value, a wrong one the correct answer.
    return Correct ? FormatNumber(Value) : CorrectAnswerText();
}

void TTDXNumberLineCursor::SetUpPointCursor(TTDXXYPointCursor* cursor)
{
    cursor->NumberLine = true;
    cursor->SetMode(1);
    cursor->UpdateAppearance();
    // Each move of the point sends its x through PointMoved; the y coordinate is ignored.
    cursor->OnMoved = [this](TKvGraphBlob&, double& x, double&, TKvGraphBlobState) { PointMoved(x); };
    // An increment that does not evaluate snaps to whole numbers.
    cursor->SetSnapIntervalX(snapInterval());
    if (!Restored)
        startValue();
    cursor->SetSnapIntervalY(100000);
    cursor->setTag(-1);
    cursor->SetVisible(true);
    // Places the point at Value, the start value or the restored one.
    cursor->Moved(bsTracking, Value, 0);
}

void TTDXNumberLineCursor::AttachControl(TKvCustomGraph* control, bool)
{
    // Double-clicks on the line are given a handler that does nothing.
    if (auto* nl = dynamic_cast<TKvNumberLine*>(control))
        nl->OnDblClick = [](TKvNumberLine&) {};
}

TTDXCursorObject::MarkerPlace TTDXNumberLineCursor::MarkerPosition(TKvCustomGraph* control, double& x, double& y)
{
    try {
        // A correct answer marks the student's value, a wrong one the first expected x; failing to
        // work that out gives Unknown.
        x = Correct ? Value : FirstExpectedX();
    } catch (const std::exception&) {
        return MarkerPlace::Unknown;
    }
    y = 0;
    // An infinite x is drawn 10 pixels past the matching axis end, the 10 pixels converted into
    // axis units.
    if (std::isinf(x)) {
        TKvGraphAxis& axis = control->AxisX();
        const double d = axis.PixelLengthToValue(10);
        x = x > 0 ? axis.Maximum() + d : axis.Minimum() - d;
    }
    return MarkerPlace::Moved;
}

} // namespace rir
