/*
 * Implements the XY cursor: a point the student places on the XY graph named by GraphName,
 * starting at the startx/starty expressions and reported as an ordered pair. Graph() finds that
 * graph once per problem or reset, and wraps a plain TTDXXYGraph in XYGraphAdapter when it does
 * not serve cursors itself. The point cursor's OnMoved handler writes PointX and PointY and
 * refreshes the boxes, and CheckAnswer compares that pair with every expected point. Review data
 * can restore a saved point in place of the start. EnlargedShow and EnlargedOK copy the cursor
 * into the enlarged graph window and back.
 */
#include "graphobjects/TDXXYCursor.h"

#include "graph/FormXYGrapher.h"
#include "graph/KvGraphFrame.h"
#include "graph/TDXXYGraphControl.h"
#include "graph/TDXXYPointCursor.h"
#include "graphobjects/RIRXYGraph.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

namespace rir {

namespace {

// Any failure of EvaluateValue passes to the caller, which decides how it is reported.
double evaluate(TTDXExpression& e)
{
    return e.EvaluateValue().toDouble();
}

// The XY graph object seen by a cursor: its current control, its tick spacings as snap steps,
// and its enlarged window's hooks.
class XYGraphAdapter : public XYCursorGraph {
public:
    explicit XYGraphAdapter(TTDXXYGraph* graph) : m_graph(graph) {}
    TKvCustomGraph* CursorGraphControl() override { return m_graph->GetGraphControl(); }
    double CursorSnapX() override { return value(m_graph->X.TickSpacing); }
    double CursorSnapY() override { return value(m_graph->Y.TickSpacing); }
    // The hooks are stored on the graph object so that its enlarged window calls back into the
    // cursor on show and on OK; detaching passes false and empty callbacks.
    void SetCursorWindowHooks(bool attached, std::function<void(QDialog&)> onShow,
                              std::function<void(QDialog&)> onOK) override
    {
        m_graph->Attached = attached;
        m_graph->OnEnlargedShow = std::move(onShow);
        m_graph->OnEnlargedOK = std::move(onOK);
    }

private:
    // Tick spacings are expression texts, so each one is evaluated with the graph's problem
    // substituting its values; a failure throws to SetUpPointCursor, which then snaps that axis to
    // 1.
    double value(const QString& text)
    {
        TTDXExpression e = TTDXExpression::CreateSubstituting(m_graph->Problem());
        e.SetText(text);
        return e.EvaluateValue().toDouble();
    }
    TTDXXYGraph* m_graph;
};

} // namespace

// The start expressions begin with no owner; SetProblem gives them one.
TTDXXYCursor::TTDXXYCursor(TTDXObjectHolder* owner)
    : TTDXCursorObject(owner), StartX(TTDXExpression::CreateSubstituting(nullptr)),
      StartY(TTDXExpression::CreateSubstituting(nullptr))
{
    ElementName = QStringLiteral("xycursor");
}

TTDXXYCursor::~TTDXXYCursor() = default;

void TTDXXYCursor::SetProblem(TTDXProblem* problem)
{
    TTDXCursorObject::SetProblem(problem);
    StartX.SetOwner(problem);
    StartY.SetOwner(problem);
    // Clearing the cache makes Graph() search the new problem by name on its next call.
    m_lookedUp = false;
    m_graph = nullptr;
}

XYCursorGraph* TTDXXYCursor::Graph()
{
    // The lookup runs at most once until SetProblem, ReadXML or ResetAnswer clears m_lookedUp, so
    // a name that finds nothing stays null. With no problem nothing is cached, and the next call
    // tries again.
    if (!m_lookedUp && Problem()) {
        m_lookedUp = true;
        TTDXNamedObject* o = Problem()->FindObject(GraphName.trimmed());
        m_graph = dynamic_cast<XYCursorGraph*>(o);
        // The previous adapter is dropped on every lookup, and a new one is made only for a plain
        // XY graph that does not serve cursors itself.
        m_adapter.reset();
        if (auto* xy = dynamic_cast<TTDXXYGraph*>(o); xy && !m_graph) {
            m_adapter = std::make_unique<XYGraphAdapter>(xy);
            m_graph = m_adapter.get();
        }
    }
    return m_graph;
}

void TTDXXYCursor::LogDocumentMistakes()
{
    if (!Problem())
        return;
    const TTDXNamedObject* graph = Problem()->FindObject(GraphName.trimmed());
    // Both kinds that Graph() can use are accepted; any other object, or none, is logged.
    if (!dynamic_cast<const XYCursorGraph*>(graph) && !dynamic_cast<const TTDXXYGraph*>(graph))
        LogNamesNothing(QStringLiteral("graph"), GraphName, QStringLiteral("graph"),
                        QStringLiteral("the cursor's points show on no graph"));
}

TKvCustomGraph* TTDXXYCursor::LinkedControl()
{
    XYCursorGraph* g = Graph();
    return g ? g->CursorGraphControl() : nullptr;
}

QString TTDXXYCursor::PairText(double x, double y) const
{
    return u'(' + FormatNumber(x) + u',' + FormatNumber(y) + u')';
}

// A custom answer is the author's two texts, expanded in the problem but not evaluated or
// formatted. Otherwise the first expected point is shown in the cursor's format, and with no
// points the origin is shown.
QString TTDXXYCursor::CorrectAnswerText()
{
    try {
        if (CustomCorrectAnswer) {
            TTDXProblem* p = Problem();
            const auto expanded = [&](const QString& what, const QString& text) {
                return p ? NamingFailure(what, [&] { return p->ExpandText(text); }) : text;
            };
            const QString x = expanded(QStringLiteral("customanswerx"), CustomAnswerX);
            const QString y = expanded(QStringLiteral("customanswery"), CustomAnswerY);
            return u'(' + x + u',' + y + u')';
        }
        if (Points.Count() > 0)
            return PairText(ExpectedCoordinate(0, u'x'), ExpectedCoordinate(0, u'y'));
    } catch (const std::exception&) {
        // Named with its place: the answer is not made up.
        return UnknownAnswerText();
    }
    return PairText(0, 0);
}

void TTDXXYCursor::ReadXML(const TDomElement& element)
{
    TTDXCursorObject::ReadXML(element);
    StartX.SetText(element.getAttribute(u"startx"));
    StartY.SetText(element.getAttribute(u"starty"));
    // The custom texts are cleared and read only under the flag, so no answer from an earlier read
    // is left behind.
    CustomCorrectAnswer = AttrToBool(element.getAttribute(u"customcorrectanswer"), false);
    CustomAnswerX.clear();
    CustomAnswerY.clear();
    if (CustomCorrectAnswer) {
        CustomAnswerX = element.getAttribute(u"customanswerx");
        CustomAnswerY = element.getAttribute(u"customanswery");
    }
    // Makes Graph() look up the GraphName that was just read.
    m_lookedUp = false;
    // An XY point needs both coordinates, so each point missing y is logged as standing for 0.
    LogPointsWithout(u'y');
    static const QString unknownStart =
        QStringLiteral("the cursor's start cannot be worked out (the point starts at 0, 0)");
    CheckNumberText(QStringLiteral("startx"), StartX.Text(), unknownStart);
    CheckNumberText(QStringLiteral("starty"), StartY.Text(), unknownStart);
}

void TTDXXYCursor::WriteXML(TDomElement& element)
{
    TTDXCursorObject::WriteXML(element);
    if (!StartX.Text().trimmed().isEmpty())
        element.setAttribute(QStringLiteral("startx"), StartX.Text());
    if (!StartY.Text().trimmed().isEmpty())
        element.setAttribute(QStringLiteral("starty"), StartY.Text());
    if (CustomCorrectAnswer) {
        element.setAttribute(QStringLiteral("customcorrectanswer"), QStringLiteral("1"));
        element.setAttribute(QStringLiteral("customanswerx"), CustomAnswerX);
        element.setAttribute(QStringLiteral("customanswery"), CustomAnswerY);
    }
}

// Evaluates x before y, so a failing starty leaves x already assigned. A constraint-fatal
// exception passes through unchanged. Other failures that were already reported at load are noted
// on the problem and rethrown; the rest become an Exception that names the attribute as written.
void TTDXXYCursor::startPoint(double& x, double& y)
{
    const auto start = [this](TTDXExpression& e, const QString& what) {
        try {
            return evaluate(e);
        } catch (const TTDXConstraintFatalException&) {
            throw;
        } catch (const std::exception& failure) {
            // Said at load where it stands: the failed draw it makes has nothing to add.
            if (SaidUnreadable(what)) {
                if (Problem())
                    Problem()->NoteSaid(QStringLiteral("Error in variable <%1>: %2").arg(Name(), exceptionText(failure)));
                throw;
            }
            // The draw's line names the attribute, as written.
            throw Exception(WrittenAs(what, e.Text()) + QStringLiteral(": ") + exceptionText(failure));
        }
    };
    x = start(StartX, QStringLiteral("startx"));
    y = start(StartY, QStringLiteral("starty"));
}

void TTDXXYCursor::Evaluate()
{
    TTDXCursorObject::Evaluate();
    // A point restored from review data is kept; otherwise each evaluation puts the point back at
    // its start.
    if (!Restored)
        startPoint(PointX, PointY);
}

void TTDXXYCursor::ResetAnswer()
{
    TTDXCursorObject::ResetAnswer();
    m_graph = nullptr;
    m_lookedUp = false;
}

void TTDXXYCursor::StoreResponse(TTDXControlInfo&)
{
    TTDXProblem* p = Problem();
    TTDXXYPointCursor* cursor = PointCursor();
    // When responses cannot be stored, PointX and PointY keep their earlier values, and
    // CheckAnswer compares those.
    if (!p || !p->CanStoreResponse() || !cursor)
        return;
    PointX = cursor->LocationX();
    PointY = cursor->LocationY();
}

TTDXCheckStatus TTDXXYCursor::CheckAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::CheckAnswer(info);
    StoreResponse(info);
    bool ok = false;
    // Any matching expected point counts, with each coordinate within SameValue's tolerance. For
    // example, with expected points (2,3) and (4,5) and the point at (4,5), the loop stops after i
    // = 1.
    for (int i = 0; i < Points.Count() && !ok; ++i)
        ok = SameValue(ExpectedCoordinate(i, u'x'), PointX) && SameValue(ExpectedCoordinate(i, u'y'), PointY);
    if (!ok)
        SelectPointCursor();
    Correct = ok;
    // There is no partial credit: a single matching coordinate scores 0.
    Score = ok ? GetPoints() : 0;
    return ok ? csCorrect : csWrong;
}

void TTDXXYCursor::ShowCorrectAnswer(TTDXControlInfo& info)
{
    TTDXCursorObject::ShowCorrectAnswer(info);
    // Showing the answer marks the problem as having shown its answers, except for the
    // rirSocraticEx type.
    if (TTDXProblem* problem = Problem(); problem && problem->ProblemType != rirSocraticEx)
        problem->CorrectAnswersShown = true;
    // Only a control that is a cursor answer box gets the correct pair.
    if (auto* box = qobject_cast<TTDXCursorEdit*>(info.Control.data()))
        box->ShowText(CorrectAnswerText());
}

void TTDXXYCursor::ClearAnswer(TTDXControlInfo& info)
{
    TTDXCursorObject::ClearAnswer(info);
    if (TTDXXYPointCursor* c = PointCursor()) {
        double x = 0, y = 0;
        // If starty fails after startx has succeeded, x keeps its start value and y stays 0; if
        // startx fails, the cursor goes to the origin.
        try {
            startPoint(x, y);
        } catch (const Exception&) {
            // A start point that does not evaluate puts the cursor at the origin.
        }
        c->Moved(bsTracking, x, y);
    }
}

std::unique_ptr<TDomElement> TTDXXYCursor::WriteReviewData(TDomElement&)
{
    auto data = xml::XmlNode::createElement(QStringLiteral("data"));
    data->setAttribute(QStringLiteral("valuex"), numtext::formatShortest(PointX));
    data->setAttribute(QStringLiteral("valuey"), numtext::formatShortest(PointY));
    return data;
}

// A missing, unreadable or non-finite x changes nothing. A bad y after a good x keeps the new x
// but leaves Restored unset, so the next Evaluate moves the point back to its start.
void TTDXXYCursor::ReadReviewData(const TDomElement& element)
{
    const std::optional<double> x = numtext::parseDouble(element.getAttribute(u"valuex").trimmed());
    if (!x || !std::isfinite(*x))
        return;
    PointX = *x;
    const std::optional<double> y = numtext::parseDouble(element.getAttribute(u"valuey").trimmed());
    if (!y || !std::isfinite(*y))
        return;
    PointY = *y;
    Restored = true;
}

void TTDXXYCursor::GetResponse(Value& value)
{
    // Each coordinate carries both its formatted text and its exact value.
    value = MakeOrderedPair(MakeFormattedNumber(FormatNumber(PointX), PointX),
                            MakeFormattedNumber(FormatNumber(PointY), PointY));
}

void TTDXXYCursor::GetOutput(Value& value)
{
    // Without expected points the output is (0,0); a failure of ExpectedCoordinate passes to the
    // caller.
    double x = 0, y = 0;
    if (Points.Count() > 0) {
        x = ExpectedCoordinate(0, u'x');
        y = ExpectedCoordinate(0, u'y');
    }
    value = MakeOrderedPair(MakeFormattedNumber(FormatNumber(x), x), MakeFormattedNumber(FormatNumber(y), y));
}

QString TTDXXYCursor::BoxText(bool output, bool)
{
    // The second flag is ignored, so a response box shows the same current point as the cursor's
    // own box.
    return output ? CorrectAnswerText() : PairText(PointX, PointY);
}

QString TTDXXYCursor::StartText()
{
    double x = 0, y = 0;
    // Unlike ClearAnswer, any failure here sets both coordinates to 0, so a good startx with a bad
    // starty shows as the origin.
    try {
        startPoint(x, y);
    } catch (const Exception&) {
        x = y = 0;
    }
    return PairText(x, y);
}

QString TTDXXYCursor::FinishedText()
{
    return Correct ? PairText(PointX, PointY) : CorrectAnswerText();
}

void TTDXXYCursor::SetUpPointCursor(TTDXXYPointCursor* cursor)
{
    // Mode 1 is the mode EnlargedOK treats as an answered point; any other mode marks the answer
    // empty.
    cursor->SetMode(1);
    cursor->OnMoved = [this](TKvGraphBlob&, double& x, double& y, TKvGraphBlobState) {
        TTDXProblem* p = Problem();
        // While responses cannot be stored, the point still moves and the boxes follow it, but the
        // stored pair stays the same. Without a problem, every move is stored.
        if (!p || p->CanStoreResponse()) {
            PointX = x;
            PointY = y;
        }
        UpdateBoxes(PairText(x, y));
    };
    XYCursorGraph* g = Graph();
    // Each axis falls back to a snap of 1 on its own, when there is no graph or its tick spacing
    // does not evaluate.
    double sx = 1, sy = 1;
    try {
        sx = g ? g->CursorSnapX() : 1;
    } catch (const Exception&) {
        // A snap interval that does not evaluate snaps to whole numbers.
    }
    try {
        sy = g ? g->CursorSnapY() : 1;
    } catch (const Exception&) {
        // Likewise.
    }
    cursor->SetSnapIntervalX(sx);
    cursor->SetSnapIntervalY(sy);
    cursor->setTag(-1);
    cursor->SetVisible(true);
    // Puts the cursor on the current point, which after Evaluate is the start or a restored
    // response.
    cursor->Moved(bsTracking, PointX, PointY);
}

// Hooks into the enlarged window on every attach; both arguments are ignored.
void TTDXXYCursor::AttachControl(TKvCustomGraph*, bool)
{
    if (XYCursorGraph* g = Graph())
        g->SetCursorWindowHooks(
            true, [this](QDialog& w) { EnlargedShow(w); }, [this](QDialog& w) { EnlargedOK(w); });
}

void TTDXXYCursor::DetachWindowEvents()
{
    if (XYCursorGraph* g = Graph())
        g->SetCursorWindowHooks(false, nullptr, nullptr);
}

// The enlarged grapher's own cursor takes the inline cursor's snap, mode, position and selection,
// so work continues from the same state. Windows of any other type are ignored. The position
// display follows Show even when there is no inline cursor.
void TTDXXYCursor::EnlargedShow(QDialog& window)
{
    auto* grapher = dynamic_cast<TFrmXYGrapher*>(&window);
    if (!grapher)
        return;
    grapher->NumberFormat = Format.trimmed();
    TTDXXYPointCursor* inline_ = PointCursor();
    if (inline_) {
        grapher->SetPlotPoint(true);
        if (TTDXXYPointCursor* c = grapher->PointCursor()) {
            c->SetSnapIntervalX(inline_->SnapIntervalX());
            c->SetSnapIntervalY(inline_->SnapIntervalY());
            c->SetMode(inline_->Mode());
            c->Moved(bsTracking, inline_->LocationX(), inline_->LocationY());
            if (inline_->IsSelected())
                c->SetSelected(true);
            c->UpdateAppearance();
            c->SetVisible(true);
        }
    }
    grapher->SetShowPosition(Show);
}

void TTDXXYCursor::EnlargedOK(QDialog& window)
{
    auto* grapher = dynamic_cast<TFrmXYGrapher*>(&window);
    TTDXXYPointCursor* inline_ = PointCursor();
    // Nothing is copied unless both cursors exist. Afterwards focus returns to the inline graph,
    // and the answer counts as empty unless the cursor ends in mode 1.
    if (!grapher || !inline_ || !grapher->PointCursor())
        return;
    TTDXXYPointCursor* c = grapher->PointCursor();
    inline_->SetMode(c->Mode());
    inline_->Moved(bsTracking, c->LocationX(), c->LocationY());
    inline_->SetSelected(c->IsSelected());
    inline_->UpdateAppearance();
    if (TKvCustomGraph* g = inline_->Graph()) {
        g->setFocus(Qt::OtherFocusReason);
        g->update();
    }
    SetEmpty(inline_->Mode() != 1);
}

TTDXCursorObject::MarkerPlace TTDXXYCursor::MarkerPosition(TKvCustomGraph*, double& x, double& y)
{
    // A correct answer puts the marker on the student's point. Otherwise it goes to the first
    // expected point; with no points it stays where it was, and a point that fails to evaluate
    // hides it.
    if (Correct) {
        x = PointX;
        y = PointY;
        return MarkerPlace::Moved;
    }
    if (Points.Count() == 0)
        return MarkerPlace::Kept;
    try {
        x = ExpectedCoordinate(0, u'x');
        y = ExpectedCoordinate(0, u'y');
    } catch (const std::exception&) {
        return MarkerPlace::Unknown;
    }
    return MarkerPlace::Moved;
}

} // namespace rir
