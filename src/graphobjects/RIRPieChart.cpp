/*
 * Reads and writes a pie chart's element and builds its TKvPieChart control. ReadXML fills the
 * size, title, outline colour, legend settings and one TTDXPiePiece per "data" child, and WriteXML
 * leaves out several settings that equal the fallbacks ReadXML uses. CreateControl makes the
 * control with the problem's number formatting, then InitControl passes it to ConfigureChart,
 * which rebuilds the title, legend and pieces from the stored texts. A value that fails to
 * evaluate is logged and drawn as 0.
 */
#include "graphobjects/RIRPieChart.h"

#include "graphobjects/ChartObjectSupport.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/richview/CustomRichView.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

namespace rir {

namespace {

// A name's position is the stored Size; ReadXML falls back to 0 ("small"), which WriteXML leaves
// out.
const QStringList& sizeNames()
{
    static const QStringList names = {QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large")};
    return names;
}

// ReadXML falls back to position 1, "right", and WriteXML omits the attribute for lpRight.
const QStringList& alignNames()
{
    static const QStringList names = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"),
                                      QStringLiteral("bottom")};
    return names;
}

// The label formats by their position; the control takes the position as its own format, so
// "fraction" shows decimals and "decimal" shows fractions.
const QStringList& formatNames()
{
    static const QStringList names = {QStringLiteral("percent"), QStringLiteral("fraction"), QStringLiteral("decimal"),
                                      QStringLiteral("datavalues"), QStringLiteral("lableonly")};
    return names;
}

} // namespace

TTDXPieChart::TTDXPieChart(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("piechart");
}

// Size 1 gives 120 and size 2 gives 200; 0 and any other value, even one out of range, give 60.
int TTDXPieChart::PieSizeOf(int size)
{
    switch (size) {
    case 1:
        return 2 * 60;
    case 2:
        return 2 * 100;
    default:
        return 2 * 30;
    }
}

// The name counts from 1, so the piece at index 0 is "datum 1 value", both at load and at
// evaluation.
QString TTDXPieChart::datumMistakeName(int index)
{
    return QStringLiteral("datum %1 value").arg(index + 1);
}

// ReadXML appends to Pieces without clearing them.
void TTDXPieChart::Clear()
{
    TTDXNamedObject::Clear();
    Pieces.clear();
}

void TTDXPieChart::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    // 0 is the fallback passed for a missing or unknown name.
    Size = NameIndex(element.getAttribute(u"size"), sizeNames(), 0);
    Title = element.getAttribute(u"title");
    OutlineColor = AttrToColor(element.getAttribute(u"outlinecolor"), clBlack);
    for (const auto& node : element.children()) {
        const TDomNode* child = node.get();
        // Non-elements are logged only when there is a problem; elements other than "legend" and
        // "data" are skipped without a note.
        if (!child->isElement()) {
            if (Problem())
                Problem()->LogUnknownNode(*child);
            continue;
        }
        // A repeated legend element overwrites the earlier one's settings.
        if (child->nameIs(u"legend")) {
            Legend.Visible = AttrToBool(child->getAttribute(u"visible"), true);
            Legend.LegendAlign = TKvPieLegendAlign(NameIndex(child->getAttribute(u"align"), alignNames(), 1));
            // Fallback position 1 is "fraction".
            Legend.LabelFormat =
                TKvPieLegendLabelFormat(NameIndex(child->getAttribute(u"labelformat"), formatNames(), 1));
            Legend.LabelSpacing = AttrToInt(child->getAttribute(u"labelspacing"), 5);
            Legend.LegendSpacing = AttrToInt(child->getAttribute(u"spacing"), 10);
            Legend.ValueFormat = child->getAttribute(u"valueformat");
        } else if (child->nameIs(u"data")) {
            TTDXPiePiece piece;
            piece.Description = child->getAttribute(u"desc");
            piece.Color = AttrToColor(child->getAttribute(u"color"), clRed);
            piece.Value = child->getAttribute(u"value");
            // Checked before the push, so Pieces.size() is the new piece's index: the first datum
            // is "datum 1 value".
            CheckExpressionText(datumMistakeName(int(Pieces.size())), piece.Value);
            Pieces.push_back(std::move(piece));
        }
    }
}

void TTDXPieChart::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    if (Size != 0)
        element.setAttribute(QStringLiteral("size"), sizeNames().value(Size, sizeNames()[0]));
    element.setAttribute(QStringLiteral("title"), Title);
    if (OutlineColor != clBlack)
        element.setAttribute(QStringLiteral("outlinecolor"), color::toString(OutlineColor));
    auto legend = xml::XmlNode::createElement(QStringLiteral("legend"));
    // visible, labelformat and title are written even at their defaults.
    legend->setAttribute(QStringLiteral("visible"), Legend.Visible ? QStringLiteral("true") : QStringLiteral("false"));
    if (Legend.LegendAlign != lpRight)
        legend->setAttribute(QStringLiteral("align"), alignNames().value(int(Legend.LegendAlign)));
    legend->setAttribute(QStringLiteral("labelformat"), formatNames().value(int(Legend.LabelFormat)));
    if (Legend.LabelSpacing != 5)
        legend->setAttribute(QStringLiteral("labelspacing"), numtext::formatInt(Legend.LabelSpacing));
    if (Legend.LegendSpacing != 10)
        legend->setAttribute(QStringLiteral("spacing"), numtext::formatInt(Legend.LegendSpacing));
    // Stored trimmed; a blank format is left out.
    if (!Legend.ValueFormat.trimmed().isEmpty())
        legend->setAttribute(QStringLiteral("valueformat"), Legend.ValueFormat.trimmed());
    element.appendChild(std::move(legend));
    // Each piece writes all three attributes, empty texts included.
    for (const TTDXPiePiece& piece : Pieces) {
        auto d = xml::XmlNode::createElement(QStringLiteral("data"));
        d->setAttribute(QStringLiteral("desc"), piece.Description);
        d->setAttribute(QStringLiteral("color"), color::toString(piece.Color));
        d->setAttribute(QStringLiteral("value"), piece.Value);
        element.appendChild(std::move(d));
    }
}

QWidget* TTDXPieChart::CreateControl(TCustomRichView* richView, const QStringList&, const QString&)
{
    // Without a rich view the control has no parent.
    auto* chart = new TKvPieChart(richView ? richView->viewport() : nullptr);
    PrepareChartControl(*chart, Problem());
    TakeSurfacesFromDocument(*chart, *this);
    // Only number formatting is set here; the pieces come later, from ConfigureChart.
    if (const TTDXProblem* problem = Problem()) {
        chart->Currency = problem->CurrencyType;
        chart->SIGrouping = problem->SICommaFormatting;
        chart->SIChar = problem->SICommaChar;
        chart->DecimalComma = problem->SICommaDecimal;
    }
    return chart;
}

void TTDXPieChart::InitControl(TCustomRichView*, QWidget* control, int&)
{
    // Controls that are not pie charts are left alone.
    if (auto* chart = dynamic_cast<TKvPieChart*>(control))
        ConfigureChart(*chart);
}

// ClearChart runs first, so each call rebuilds every part and re-evaluates every value.
void TTDXPieChart::ConfigureChart(TKvPieChart& chart)
{
    // Laid out and sized once, with everything in.
    {
        const TKvChartGraph::Batch batch(chart);
        TTDXProblem* problem = Problem();
        chart.ClearChart();
        // Title and legend labels take the first text style's font family at size 10.
        const Font textFont = FirstTextStyleFont(problem);
        Font titleFont = chart.TitleFont();
        titleFont.setName(textFont.name());
        titleFont.setSize(10);
        chart.SetTitleFont(titleFont);
        chart.SetTitlePosition(tpTop);
        chart.SetTitle(ExpandOrWritten(WrittenAs(QStringLiteral("title"), Title), Title));
        TKvPieLegend& legend = chart.Legend();
        legend.SetLegendAlign(Legend.LegendAlign);
        legend.SetLabelFormat(Legend.LabelFormat);
        legend.SetLabelSpacing(Legend.LabelSpacing);
        legend.SetLegendSpacing(Legend.LegendSpacing);
        legend.SetVisible(Legend.Visible);
        legend.SetValueFormat(Legend.ValueFormat);
        Font labelFont = legend.LabelFont();
        labelFont.setName(textFont.name());
        labelFont.setSize(10);
        legend.SetLabelFont(labelFont);
        chart.SetPieSize(PieSizeOf(Size));
        for (size_t i = 0; i < Pieces.size(); ++i) {
            const TTDXPiePiece& p = Pieces[i];
            auto* piece = Component::create<TKvPiePiece>(&chart);
            piece->SetColor(p.Color);
            piece->SetOutlineColor(OutlineColor);
            // A description that does not expand is shown as written, named "datum 1 desc" for the
            // first piece.
            const QString text = ExpandOrWritten(
                WrittenAs(QStringLiteral("datum %1 desc").arg(i + 1), p.Description), p.Description);
            double value = 0;
            // Without a problem no value is evaluated and each piece gets 0.
            if (problem) {
                try {
                    value = EvaluateNumber(problem, p.Value);
                } catch (const std::exception& e) {
                    // The piece stays in the chart with value 0 rather than being dropped.
                    LogEvaluationMistake(datumMistakeName(int(i)), e);
                    value = 0;
                }
            }
            piece->SetText(text);
            piece->SetPieValue(value);
        }
    }
    // Runs after the batch scope closes, so sizing sees the finished chart.
    chart.ApplyAutoSize();
}

} // namespace rir
