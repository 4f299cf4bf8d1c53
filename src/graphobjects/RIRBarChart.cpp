/*
 * Holds the bar chart object: its document settings, the bars and labels read from and written to
 * XML, and the building of a TKvBarChart control from them. CreateControl makes the control and
 * InitControl passes it to ConfigureChart, which clears it, sets fonts, axis and layout within one
 * batch, has each visible bar and label add its own part, and then applies auto sizing. Expression
 * settings go through EvaluateSetting, which logs a failure and uses 0, and texts through Expand.
 * Booleans are written only when true and bar sizes only when they differ from their defaults,
 * matching the defaults ReadXML uses.
 */
#include "graphobjects/RIRBarChart.h"

#include "graph/KvGraphLabel.h"
#include "graphobjects/ChartObjectSupport.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/richview/CustomRichView.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

namespace rir {

namespace {

// False leaves the attribute absent, which ReadXML reads back as its default of false.
void setBool(TDomElement& e, const QString& name, bool v)
{
    if (v)
        e.setAttribute(name, QStringLiteral("1"));
}

} // namespace

// ---------------------------------------------------------------- components

void TTDXBarChartComponent::AddToChart(TTDXBarChart&, TKvBarChart&)
{
}

void TTDXBarChartComponent::WriteXML(TDomElement& element) const
{
    // Only hidden components carry the attribute.
    setBool(element, QStringLiteral("hide"), !Visible);
}

void TTDXBarChartComponent::ReadXML(const TDomElement& element)
{
    Visible = !AttrToBool(element.getAttribute(u"hide"), false);
}

void TTDXBarPiece::AddToChart(TTDXBarChart& object, TKvBarChart& chart)
{
    auto* bar = Component::create<TKvBar>(&chart);
    // The bar's position in the document is found by a linear search; it numbers mistake names
    // from 1, so the third bar's value is named "bar 3 value".
    int index = 0;
    while (index < int(object.Bars.size()) && object.Bars[size_t(index)].get() != this)
        ++index;
    // A value that fails to evaluate gives a bar of 0.
    bar->SetBarValue(object.EvaluateSetting(Value, QStringLiteral("bar value"), TTDXBarChart::BarMistakeName(index)));
    bar->SetColor(Color);
    bar->SetOutlineColor(LineColor);
    bar->SetText(object.Expand(Text, TTDXNamedObject::WrittenAs(QStringLiteral("bar %1 text").arg(index + 1), Text)));
    bar->SetHideFromLegend(HideLegend);
}

void TTDXBarPiece::WriteXML(TDomElement& element) const
{
    TTDXBarChartComponent::WriteXML(element);
    element.setAttribute(QStringLiteral("linecolor"), color::toString(LineColor));
    element.setAttribute(QStringLiteral("color"), color::toString(Color));
    element.setAttribute(QStringLiteral("value"), Value);
    element.setAttribute(QStringLiteral("text"), Text);
    setBool(element, QStringLiteral("hidelegend"), HideLegend);
}

void TTDXBarPiece::ReadXML(const TDomElement& element)
{
    TTDXBarChartComponent::ReadXML(element);
    LineColor = AttrToColor(element.getAttribute(u"linecolor"), clBlack);
    // Both colours default to black when the attribute is absent or unreadable.
    Color = AttrToColor(element.getAttribute(u"color"), clBlack);
    Value = element.getAttribute(u"value");
    Text = element.getAttribute(u"text");
    HideLegend = AttrToBool(element.getAttribute(u"hidelegend"), false);
}

QString TTDXBarLabel::GetDescription() const
{
    // A label "Hi" at 1 and 2 is described as "Hi at {1,2}".
    return QStringLiteral("%1 at {%2,%3}").arg(Text, X, Y);
}

void TTDXBarLabel::AddToChart(TTDXBarChart& object, TKvBarChart& chart)
{
    TTDXProblem* problem = object.Problem();
    try {
        double x = 0, y = 0;
        // Without a problem the label is placed at 0,0.
        if (problem) {
            x = EvaluateNumber(problem, X);
            y = EvaluateNumber(problem, Y);
        }
        const QString text = object.Expand(Text, TTDXNamedObject::WrittenAs(QStringLiteral("label text"), Text), Formula);
        auto* label = Component::create<TKvGraphLabel>(&chart);
        label->SetText(text);
        ApplyLook(*label, [](TColor c) { return c; });
        label->SetLocationX(x);
        label->SetLocationY(y);
        // Graph units place the label by percent of the graph; otherwise it is placed in plot
        // coordinates.
        label->SetLocationUnits(GraphUnits ? GraphPercent : PlotCoords);
    } catch (const std::exception& e) {
        if (problem) {
            problem->ShowError(
                QStringLiteral("Error creating graph label <%1> for graph %2.").arg(Text, object.Name()));
            problem->ShowError(exceptionText(e));
        }
    }
}

void TTDXBarLabel::WriteXML(TDomElement& element) const
{
    TTDXBarChartComponent::WriteXML(element);
    element.setAttribute(QStringLiteral("x"), X);
    element.setAttribute(QStringLiteral("y"), Y);
    WriteLook(element);
    if (GraphUnits)
        element.setAttribute(QStringLiteral("units"), QStringLiteral("graph"));
    WriteFormulaLook(element);
}

void TTDXBarLabel::ReadXML(const TDomElement& element)
{
    TTDXBarChartComponent::ReadXML(element);
    X = element.getAttribute(u"x");
    Y = element.getAttribute(u"y");
    ReadLook(element);
    // Only "graph" sets graph units; "plot" gives plot units.
    GraphUnits = NameIndex(element.getAttribute(u"units"), {QStringLiteral("plot"), QStringLiteral("graph")}, 0) == 1;
}

// ---------------------------------------------------------------- object

TTDXBarChart::TTDXBarChart(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("BarChart");
}

TTDXBarChart::~TTDXBarChart() = default;

void TTDXBarChart::Clear()
{
    TTDXNamedObject::Clear();
    Bars.clear();
    Labels.clear();
}

void TTDXBarChart::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    Grid = AttrToBool(element.getAttribute(u"grid"), false);
    ShowLegend = AttrToBool(element.getAttribute(u"legend"), false);
    UseLetters = AttrToBool(element.getAttribute(u"useletters"), false);
    ZeroBar = AttrToBool(element.getAttribute(u"zerobar"), false);
    // An orientation other than "horizontal" gives vertical bars.
    const int orientation =
        NameIndex(element.getAttribute(u"orientation"), {QStringLiteral("vertical"), QStringLiteral("horizontal")}, 0);
    Orientation = orientation == 1 ? barHorizontal : barVertical;
    // These defaults match the ones WriteXML leaves out.
    BarWidth = AttrToInt(element.getAttribute(u"barwidth"), 20);
    BarHeight = AttrToInt(element.getAttribute(u"barheight"), 400);
    BarGap = AttrToInt(element.getAttribute(u"bargap"), 25);
    Title = element.getAttribute(u"title");
    // Unknown child elements are skipped; with several axis elements the last one's settings
    // stand.
    for (const TDomElement* child : element.childElements()) {
        if (child->nameIs(u"axis")) {
            Axis.LabelSpacing = AttrToInt(child->getAttribute(u"labelspacing"), -1);
            Axis.Title = child->getAttribute(u"title");
            Axis.TitleVertical = AttrToBool(child->getAttribute(u"titlevertical"), false);
            Axis.Min = child->getAttribute(u"min");
            Axis.Max = child->getAttribute(u"max");
            Axis.TickSpacing = child->getAttribute(u"tickspacing");
            CheckExpressionText(QStringLiteral("axis min"), Axis.Min);
            CheckExpressionText(QStringLiteral("axis max"), Axis.Max);
            CheckExpressionText(QStringLiteral("axis tick spacing"), Axis.TickSpacing);
        } else if (child->nameIs(u"bar")) {
            auto bar = std::make_unique<TTDXBarPiece>();
            bar->ReadXML(*child);
            // The bar's index is taken before it is added, so the first bar's mistakes are named
            // "bar 1 value".
            CheckExpressionText(BarMistakeName(int(Bars.size())), bar->Value);
            Bars.push_back(std::move(bar));
        } else if (child->nameIs(u"label")) {
            auto label = std::make_unique<TTDXBarLabel>();
            label->ReadXML(*child);
            Labels.push_back(std::move(label));
        }
    }
}

void TTDXBarChart::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    setBool(element, QStringLiteral("grid"), Grid);
    setBool(element, QStringLiteral("legend"), ShowLegend);
    setBool(element, QStringLiteral("useletters"), UseLetters);
    setBool(element, QStringLiteral("zerobar"), ZeroBar);
    if (Orientation == barHorizontal)
        element.setAttribute(QStringLiteral("orientation"), QStringLiteral("horizontal"));
    if (BarWidth != 20)
        element.setAttribute(QStringLiteral("barwidth"), numtext::formatInt(BarWidth));
    if (BarHeight != 400)
        element.setAttribute(QStringLiteral("barheight"), numtext::formatInt(BarHeight));
    if (BarGap != 25)
        element.setAttribute(QStringLiteral("bargap"), numtext::formatInt(BarGap));
    element.setAttribute(QStringLiteral("title"), Title);
    // The axis element is written every time, even with every setting at its default.
    auto axis = xml::XmlNode::createElement(QStringLiteral("axis"));
    if (Axis.LabelSpacing != -1)
        axis->setAttribute(QStringLiteral("labelspacing"), numtext::formatInt(Axis.LabelSpacing));
    axis->setAttribute(QStringLiteral("title"), Axis.Title);
    setBool(*axis, QStringLiteral("titlevertical"), Axis.TitleVertical);
    axis->setAttribute(QStringLiteral("min"), Axis.Min);
    axis->setAttribute(QStringLiteral("max"), Axis.Max);
    axis->setAttribute(QStringLiteral("tickspacing"), Axis.TickSpacing);
    element.appendChild(std::move(axis));
    for (const auto& bar : Bars) {
        auto e = xml::XmlNode::createElement(QStringLiteral("bar"));
        bar->WriteXML(*e);
        element.appendChild(std::move(e));
    }
    for (const auto& label : Labels) {
        auto e = xml::XmlNode::createElement(QStringLiteral("label"));
        label->WriteXML(*e);
        element.appendChild(std::move(e));
    }
}

QWidget* TTDXBarChart::CreateControl(TCustomRichView* richView, const QStringList&, const QString&)
{
    auto* chart = new TKvBarChart(richView ? richView->viewport() : nullptr);
    PrepareChartControl(*chart, Problem());
    TakeSurfacesFromDocument(*chart, *this);
    // The control stays 1 by 1 until ConfigureChart's auto size gives it its real size.
    chart->resize(1, 1);
    return chart;
}

void TTDXBarChart::InitControl(TCustomRichView*, QWidget* control, int&)
{
    // A control that is not a bar chart is left as it is.
    if (auto* chart = dynamic_cast<TKvBarChart*>(control))
        ConfigureChart(*chart);
}

QString TTDXBarChart::BarMistakeName(int index)
{
    return QStringLiteral("bar %1 value").arg(index + 1);
}

double TTDXBarChart::EvaluateSetting(const QString& text, const QString& setting, const QString& what)
{
    TTDXProblem* problem = Problem();
    // Without a problem the setting is 0 and nothing is logged.
    if (!problem)
        return 0;
    try {
        return EvaluateNumber(problem, text);
    } catch (const std::exception& e) {
        // The caller's name for the mistake is used when given, else the setting's own name.
        LogEvaluationMistake(what.isEmpty() ? setting : what, e);
        problem->ShowError(QStringLiteral("Error in object %1 setting %2").arg(Name(), setting));
        problem->ShowError(exceptionText(e));
        return 0;
    }
}

QString TTDXBarChart::Expand(const QString& text, const QString& what, bool formula)
{
    return ExpandOrWritten(what, text, false, formula ? 16 : 0);
}

void TTDXBarChart::ConfigureChart(TKvBarChart& chart)
{
    // Laid out and sized once, with everything in.
    {
        const TKvChartGraph::Batch batch(chart);
        // Clearing first keeps a second configuration from adding every bar and label again.
        chart.ClearChart();
        const Font textFont = FirstTextStyleFont(Problem());
        Font titleFont = chart.TitleFont();
        titleFont.setName(textFont.name());
        titleFont.setSize(10);
        chart.SetTitleFont(titleFont);
        chart.SetAutoSize(true);
        chart.SetShowGrid(Grid);
        chart.SetZeroBar(ZeroBar);
        chart.Legend().SetVisible(ShowLegend);
        chart.SetGridColor(TColor(0xC0C0C0));
        chart.SetTitle(Expand(Title, WrittenAs(QStringLiteral("title"), Title)));
        chart.SetBarSize(BarWidth);
        // Gap and height are stored as percentages: a gap of 25 gives 0.25 and a height of 400
        // gives an aspect of 4.0.
        chart.SetBarGap(BarGap * 0.01);
        chart.SetBarAspect(BarHeight * 0.01);
        TKvGraphAxis& axis = chart.Axis();
        Font labelFont = axis.LabelFont();
        labelFont.setName(QStringLiteral("Arial"));
        axis.SetLabelFont(labelFont);
        axis.SetShowMaxArrow(false);
        chart.CategoryAxis().SetShowMaxArrow(false);
        Font axisTitleFont = axis.TitleFont();
        axisTitleFont.setName(chart.TitleFont().name());
        axisTitleFont.setSize(9);
        axis.SetTitleFont(axisTitleFont);
        // A failing min, max or tick spacing becomes 0.
        axis.SetMinimum(EvaluateSetting(Axis.Min, QStringLiteral("axis min")));
        axis.SetMaximum(EvaluateSetting(Axis.Max, QStringLiteral("axis max")));
        axis.SetTickSpacing(EvaluateSetting(Axis.TickSpacing, QStringLiteral("axis tick spacing")));
        axis.SetLabelSpacing(Axis.LabelSpacing);
        axis.SetTitle(Expand(Axis.Title, WrittenAs(QStringLiteral("axis title"), Axis.Title)));
        axis.SetAltTitlePos(Axis.TitleVertical);
        axis.SetOrigin(aoMinimum);
        chart.SetTitlePosition(tpTop);
        chart.SetOrientation(Orientation);
        // Hidden bars are skipped, yet each bar still finds its index among all bars, so names
        // follow document order.
        for (const auto& bar : Bars)
            if (bar->Visible)
                bar->AddToChart(*this, chart);
        for (const auto& label : Labels)
            if (label->Visible)
                label->AddToChart(*this, chart);
        chart.SetUseLetters(UseLetters);
    }
    // Runs after the batch's scope has ended, once every part is in the chart.
    chart.ApplyAutoSize();
}

} // namespace rir
