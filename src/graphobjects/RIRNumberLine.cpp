/*
 * Keeps a number line: axis ends and tick spacing as expression texts, interval plots with open or
 * closed ends, and labels. It reads and writes them as XML, and each placement of its control
 * evaluates the expressions afresh and adds the plots and labels again. A failing axis setting is
 * reported to the problem's error list and the author and counts as 0, while an interval with a
 * failing end is reported and left out. One control is remembered for the screen and one for
 * printing, and GetControl picks between them by the problem's Printing flag. Plots carry
 * attributes and an interaction child they do not use, only so that writing gives them back.
 */
#include "graphobjects/RIRNumberLine.h"

#include "graph/KvGraphAxis.h"
#include "graphobjects/ChartObjectSupport.h"
#include "graphobjects/KvNumberLine.h"
#include "figures/AbsElem.h"
#include "graphobjects/RIRXYComponents.h"
#include "graphobjects/RIRXYPlots.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

namespace rir {

namespace {

// The plot attributes read and written without effect on a number line.
bool isKeptPlotAttribute(const QString& name)
{
    // Names are matched with ascii::equal against this fixed list; other attributes a plot element
    // carries are dropped on reading.
    static const char16_t* const names[] = {u"label",    u"title",      u"shiftcolor",
                                            u"noregion", u"arrowbegin", u"arrowend"};
    for (const char16_t* n : names)
        if (ascii::equal(name, QStringView(n)))
            return true;
    return false;
}

double valueOf(TTDXExpression& expr)
{
    // An Exception from EvaluateValue is not caught here; TryEvaluateSetting and TickSpacingValue
    // catch it.
    return expr.EvaluateValue().toDouble();
}

} // namespace

// ---------------------------------------------------------------- TTDXNumberLinePlot

TTDXNumberLinePlot::TTDXNumberLinePlot(TTDXProblem* problem)
    : Min(TTDXExpression::CreateSubstituting(problem)), Max(TTDXExpression::CreateSubstituting(problem))
{
}

void TTDXNumberLinePlot::SetProblem(TTDXProblem* problem)
{
    // TTDXNumberLine::SetProblem calls this for every plot, so both ends follow the problem the
    // line is moved to.
    Min.SetOwner(problem);
    Max.SetOwner(problem);
}

void TTDXNumberLinePlot::ReadXML(const TDomElement& element)
{
    Visible = !AttrToBool(element.getAttribute(u"hide"), false);
    LineColor = AttrToColor(element.getAttribute(u"linecolor"), clBlack);
    // The name is converted to a style and back, so WriteXML writes the name LineStyleName gives
    // rather than the text that was read.
    m_lineStyle = TTDXXYPlot::LineStyleName(TTDXXYPlot::LineStyleFromName(element.getAttribute(u"linestyle")));
    // The kept attributes and the interaction child are reset first, so reading the same plot
    // twice does not double them.
    m_otherAttributes.clear();
    for (const xml::XmlAttribute& a : element.attributes())
        if (isKeptPlotAttribute(a.name))
            m_otherAttributes.push_back(a);
    m_interaction.reset();
    if (const xml::XmlNode* inter = element.firstChildElementIgnoreCase(u"interaction"))
        m_interaction = inter->clone();
    // Either end may be empty; AddToGraph then draws no point at that end.
    Min.SetText(element.getAttribute(u"min"));
    Max.SetText(element.getAttribute(u"max"));
    MinShowLabel = AttrToBool(element.getAttribute(u"minshowlabel"), false);
    MaxShowLabel = AttrToBool(element.getAttribute(u"maxshowlabel"), false);
    MinInclude = AttrToBool(element.getAttribute(u"mininclude"), false);
    MaxInclude = AttrToBool(element.getAttribute(u"maxinclude"), false);
    IntervalNotation = AttrToBool(element.getAttribute(u"intervalnotation"), false);
}

void TTDXNumberLinePlot::WriteXML(TDomElement& element) const
{
    if (!Visible)
        element.setAttribute(QStringLiteral("hide"), QStringLiteral("1"));
    // The plot attributes every plot writes, then the kept ones.
    element.setAttribute(QStringLiteral("linecolor"), ColorText(LineColor));
    element.setAttribute(QStringLiteral("linestyle"), m_lineStyle);
    for (const xml::XmlAttribute& a : m_otherAttributes)
        element.setAttribute(a.name, a.value);
    // The flags below are written only when on, which matches ReadXML's default of false when they
    // are absent.
    element.setAttribute(QStringLiteral("min"), Min.Text());
    element.setAttribute(QStringLiteral("max"), Max.Text());
    const auto flag = [&](const char* name, bool on) {
        if (on)
            element.setAttribute(QString::fromLatin1(name), QStringLiteral("1"));
    };
    flag("minshowlabel", MinShowLabel);
    flag("maxshowlabel", MaxShowLabel);
    flag("mininclude", MinInclude);
    flag("maxinclude", MaxInclude);
    flag("intervalnotation", IntervalNotation);
    // A clone is appended so the plot keeps its own copy of the interaction.
    if (m_interaction)
        element.appendChild(m_interaction->clone());
}

QString TTDXNumberLinePlot::GetDescription() const
{
    // Brackets follow the include flags: MinInclude on, Min "1", Max "x", MaxInclude off gives
    // "[1,x)".
    return (MinInclude ? QStringLiteral("[") : QStringLiteral("(")) + Min.Text() + u',' + Max.Text() +
           (MaxInclude ? QStringLiteral("]") : QStringLiteral(")"));
}

// An empty end is set to 0 with no point and no label, and the line is shown only when both ends
// are given. E.g. Min "2" with Max empty draws a point at 2 and no line. min and max are values
// the caller has already evaluated.
TKvNumberLinePlot* TTDXNumberLinePlot::AddToGraph(TKvNumberLine* control, double min, double max)
{
    auto* plot = Component::create<TKvNumberLinePlot>(control);
    plot->SetColor(LineColor);
    const bool hasMin = !Min.IsEmpty();
    const bool hasMax = !Max.IsEmpty();
    plot->SetMinimum(hasMin ? min : 0);
    plot->SetMaximum(hasMax ? max : 0);
    plot->SetMinPointStyle(!hasMin ? nlptNone : MinInclude ? nlptClose : nlptOpen);
    plot->SetMaxPointStyle(!hasMax ? nlptNone : MaxInclude ? nlptClose : nlptOpen);
    plot->SetMinShowLabel(MinShowLabel && hasMin);
    plot->SetMaxShowLabel(MaxShowLabel && hasMax);
    plot->SetShowLine(hasMin && hasMax);
    plot->SetIntervalNotation(IntervalNotation);
    // ConfigureControl resets this margin to 0 before adding plots and makes the control 44 high
    // instead of 40 when a plot uses interval notation.
    if (IntervalNotation)
        control->AxisX().SetTickLabelMargin(4);
    return plot;
}

// ---------------------------------------------------------------- TTDXNumberLine

TTDXNumberLine::TTDXNumberLine(TTDXObjectHolder* owner)
    : TTDXNamedObject(owner), AxisMin(TTDXExpression::CreateSubstituting(nullptr)),
      AxisMax(TTDXExpression::CreateSubstituting(nullptr)), TickSpacing(TTDXExpression::CreateSubstituting(nullptr))
{
    // The expressions start without a problem; SetProblem gives them one later.
    ElementName = QStringLiteral("NumberLine");
    AxisMin.SetText(QStringLiteral("-10"));
    AxisMax.SetText(QStringLiteral("10"));
    TickSpacing.SetText(QStringLiteral("1"));
}

TTDXNumberLine::~TTDXNumberLine() = default;

TTDXNumberLinePlot* TTDXNumberLine::Plot(int index) const
{
    // An index out of range gives nullptr instead of throwing.
    return index >= 0 && index < PlotCount() ? m_plots[std::size_t(index)].get() : nullptr;
}

TTDXNumberLinePlot* TTDXNumberLine::AddPlot()
{
    // A new plot takes the current problem for its end expressions.
    m_plots.push_back(std::make_unique<TTDXNumberLinePlot>(Problem()));
    return m_plots.back().get();
}

TTDXXYLabel* TTDXNumberLine::Label(int index) const
{
    return index >= 0 && index < LabelCount() ? m_labels[std::size_t(index)].get() : nullptr;
}

TKvNumberLine* TTDXNumberLine::GetControl() const
{
    const TTDXProblem* p = Problem();
    return p && p->Printing ? m_printControl.data() : m_screenControl.data();
}

void TTDXNumberLine::SetProblem(TTDXProblem* problem)
{
    // The axis expressions and every plot follow the problem; labels are not passed it here.
    TTDXNamedObject::SetProblem(problem);
    AxisMin.SetOwner(problem);
    AxisMax.SetOwner(problem);
    TickSpacing.SetOwner(problem);
    for (auto& p : m_plots)
        p->SetProblem(problem);
}

void TTDXNumberLine::Clear()
{
    TTDXNamedObject::Clear();
    m_plots.clear();
    m_labels.clear();
}

void TTDXNumberLine::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    // Plots and labels are cleared before reading, and other child elements are skipped. With
    // several axis children, the last one's settings stand.
    m_plots.clear();
    m_labels.clear();
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement())
            continue;
        if (ascii::equal(child.name(), u"axis")) {
            // -1 when absent, and WriteXML leaves it out when it is -1.
            LabelSpacing = AttrToInt(child.getAttribute(u"labelspacing"), -1);
            AxisMin.SetText(child.getAttribute(u"min"));
            AxisMax.SetText(child.getAttribute(u"max"));
            TickSpacing.SetText(child.getAttribute(u"tickspacing"));
            CheckExpressionText(QStringLiteral("axis min"), AxisMin.Text());
            CheckExpressionText(QStringLiteral("axis max"), AxisMax.Text());
            CheckExpressionText(QStringLiteral("axis tick spacing"), TickSpacing.Text());
            // Ends that are one number leave no line: said, and drawn as written.
            const std::optional<double> min = ConstantValue(AxisMin.Text()), max = ConstantValue(AxisMax.Text());
            if (min && max && *min == *max)
                LogLoadMistake(QStringLiteral("%1 min \"%2\" max \"%3\"")
                                   .arg(child.name(), QuotedText(AxisMin.Text()), QuotedText(AxisMax.Text())),
                               QStringLiteral("the minimum is the maximum; the line is one point, and no other point can "
                                              "be placed on it"));
        } else if (ascii::equal(child.name(), u"plot")) {
            TTDXNumberLinePlot* plot = AddPlot();
            plot->ReadXML(child);
            // PlotCount() - 1 is the plot just added, so the first plot is named "plot 1 min".
            CheckExpressionText(PlotEndMistakeName(PlotCount() - 1, QStringLiteral("min")), plot->Min.Text());
            CheckExpressionText(PlotEndMistakeName(PlotCount() - 1, QStringLiteral("max")), plot->Max.Text());
        } else if (ascii::equal(child.name(), u"label")) {
            m_labels.push_back(std::make_unique<TTDXXYLabel>(static_cast<TTDXNamedObject*>(this)));
            m_labels.back()->ReadXML(child);
        }
    }
}

void TTDXNumberLine::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    xml::XmlNode* axis = element.appendElement(QStringLiteral("axis"));
    if (LabelSpacing != -1)
        axis->setAttribute(QStringLiteral("labelspacing"), numtext::formatInt(LabelSpacing));
    axis->setAttribute(QStringLiteral("min"), AxisMin.Text());
    axis->setAttribute(QStringLiteral("max"), AxisMax.Text());
    axis->setAttribute(QStringLiteral("tickspacing"), TickSpacing.Text());
    for (const auto& p : m_plots)
        p->WriteXML(*element.appendElement(QStringLiteral("plot")));
    for (const auto& l : m_labels)
        l->WriteXML(*element.appendElement(QStringLiteral("label")));
}

double TTDXNumberLine::EvaluateSetting(TTDXExpression& expr, const QString& settingName, const QString& what)
{
    // Stays 0 on failure, since TryEvaluateSetting assigns only after a successful evaluation.
    double value = 0;
    TryEvaluateSetting(expr, settingName, what, value);
    return value;
}

bool TTDXNumberLine::TryEvaluateSetting(TTDXExpression& expr, const QString& settingName, const QString& what,
                                        double& value)
{
    // Only Exception is caught; anything else passes to the caller. The author is told under
    // `what`, and the problem's error list under the setting's name.
    try {
        value = valueOf(expr);
        return true;
    } catch (const Exception& e) {
        LogEvaluationMistake(what, e);
        if (TTDXProblem* p = Problem()) {
            p->ShowError(QStringLiteral("Error in object %1 setting %2").arg(Name(), settingName));
            p->ShowError(e.message());
        }
        return false;
    }
}

QString TTDXNumberLine::PlotEndMistakeName(int index, const QString& end)
{
    // The index counts from 0 and the name from 1: index 2 and "max" give "plot 3 max".
    return QStringLiteral("plot %1 %2").arg(index + 1).arg(end);
}

double TTDXNumberLine::TickSpacingValue()
{
    // A failing tick spacing gives 0 here with no report.
    try {
        return valueOf(TickSpacing);
    } catch (const Exception&) {
        return 0;
    }
}

QWidget* TTDXNumberLine::CreateControl(TCustomRichView* richView, const QStringList&, const QString&)
{
    auto* control = new TKvNumberLine(nullptr);
    TakeSurfacesFromDocument(*control, *this);
    TTDXProblem* p = Problem();
    // The new control replaces the one remembered for the same target, print or screen, which
    // GetControl then returns.
    if (p && p->Printing)
        m_printControl = control;
    else
        m_screenControl = control;
    if (p && p->AuthoringView) {
        control->SetColor(p->AuthoringVarBackground);
        control->SetPlotColor(p->AuthoringVarBackground);
    } else {
        control->SetColor(clWhite);
    }
    // The width of 1 is a placeholder: PlaceControl sets the width to 100 percent, and
    // ConfigureControl sets the height.
    control->resize(1, 40);
    // Disabled, so the control takes no input.
    control->setEnabled(false);
    // Uses the first text style's font when the rich view has one; otherwise the control keeps its
    // own font.
    if (richView && richView->style() && richView->style()->textStyleCount() > 0) {
        QFont f = richView->style()->textStyle(0).font();
        control->setFont(f);
    }
    return control;
}

void TTDXNumberLine::PlaceControl(TCustomRichView*, TRVControlItemInfo& item)
{
    // An item whose control is not a number line is left alone.
    auto* control = dynamic_cast<TKvNumberLine*>(item.control());
    if (!control)
        return;
    item.percentWidth = 100;
    ConfigureControl(control);
}

void TTDXNumberLine::ConfigureControl(TKvNumberLine* control)
{
    // Clears parts added by an earlier configuration, so plots and labels are not added twice.
    control->ClearPartsExcept(-1);
    TKvGraphAxis& axis = control->AxisX();
    Font labelFont = axis.LabelFont();
    labelFont.setName(QStringLiteral("Arial"));
    axis.SetLabelFont(labelFont);
    axis.SetLabelSpacing(LabelSpacing);
    // A failing setting counts as 0: if min fails with max 10, the axis runs from 0 to 10.
    const double min = EvaluateSetting(AxisMin, QStringLiteral("min"), QStringLiteral("axis min"));
    const double max = EvaluateSetting(AxisMax, QStringLiteral("max"), QStringLiteral("axis max"));
    const double tick = EvaluateSetting(TickSpacing, QStringLiteral("tick spacing"), QStringLiteral("axis tick spacing"));
    axis.SetRange(min, max);
    axis.SetTickSpacing(tick);
    axis.SetColor(TColor(0x666666));
    axis.SetTickLabelMargin(0);
    bool notation = false;
    for (int i = 0; i < PlotCount(); ++i) {
        TTDXNumberLinePlot* plot = Plot(i);
        if (!plot->Visible)
            continue;
        // An interval whose ends do not evaluate is reported and left out; the axis and the
        // other intervals stay.
        double min = 0, max = 0;
        // The evaluation short-circuits: if min fails, max is not evaluated, so only that first
        // failure is reported. An empty end is not evaluated and stays 0.
        if ((!plot->Min.IsEmpty()
             && !TryEvaluateSetting(plot->Min, QStringLiteral("plot min"), PlotEndMistakeName(i, QStringLiteral("min")), min))
            || (!plot->Max.IsEmpty()
                && !TryEvaluateSetting(plot->Max, QStringLiteral("plot max"), PlotEndMistakeName(i, QStringLiteral("max")), max)))
            continue;
        plot->AddToGraph(control, min, max);
        // Set only by plots actually added, so a left-out plot does not change the height.
        notation = notation || plot->IntervalNotation;
    }
    // A label reports its own failure and is left out.
    for (auto& label : m_labels)
        if (label->Visible)
            label->AddToControl(*control);
    // 44 high when any added plot uses interval notation, else 40; the width set by placement is
    // kept.
    control->resize(control->width(), notation ? 44 : 40);
}

} // namespace rir
