// TTDXNumberLine ("numberline"): a number line in the problem text, an output object. Its axis
// range and tick spacing are expressions evaluated whenever the control is configured; its
// intervals ("plot") are drawn as TKvNumberLinePlot parts, its labels ("label") as the XY
// graph's labels, and a number-line cursor may place
// its point on the same control. The screen and printing controls are kept apart.
#pragma once

#include "expr/RIRExpression.h"
#include "platform/Color.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRNamedObject.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace rir {

class TKvNumberLine;
class TKvNumberLinePlot;
class TTDXXYLabel;

// One interval of a number line. An empty min or max text means that end has no point (and
// then no line is drawn); values off the axis make the line run to the axis end with an arrow.
class TTDXNumberLinePlot {
public:
    explicit TTDXNumberLinePlot(TTDXProblem* problem);

    TTDXExpression Min;
    TTDXExpression Max;
    bool MinInclude = false;
    bool MaxInclude = false;
    bool MinShowLabel = false;
    bool MaxShowLabel = false;
    bool IntervalNotation = false;
    bool Visible = true;
    TColor LineColor = clBlack;

    void SetProblem(TTDXProblem* problem);
    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;
    // "[min,max)" and the like.
    QString GetDescription() const;
    // A new interval part on the control, its ends at the given values (an empty end has
    // none).
    TKvNumberLinePlot* AddToGraph(TKvNumberLine* control, double min, double max);

private:
    // The plot attributes the number line does not use, kept as read.
    std::vector<xml::XmlAttribute> m_otherAttributes;
    std::unique_ptr<xml::XmlNode> m_interaction;
    // The line style's name as a plot writes it; no effect on a number line.
    QString m_lineStyle = QStringLiteral("Solid");
};

class TTDXNumberLine : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXNumberLine(TTDXObjectHolder* owner);
    ~TTDXNumberLine() override;

    TTDXExpression AxisMin;
    TTDXExpression AxisMax;
    TTDXExpression TickSpacing;
    int LabelSpacing = -2;

    int PlotCount() const { return int(m_plots.size()); }
    TTDXNumberLinePlot* Plot(int index) const;
    TTDXNumberLinePlot* AddPlot();
    // Labels: the XY graph's label class, drawn with plain expressions.
    int LabelCount() const { return int(m_labels.size()); }
    TTDXXYLabel* Label(int index) const;

    // The printing control while the problem prints, else the screen control; null when
    // not created.
    TKvNumberLine* GetControl() const;
    // Rebuilds the control's parts from the object; parts tagged -1 (a cursor's) stay.
    void ConfigureControl(TKvNumberLine* control);
    // The value of a setting; an error goes to the problem's error list and gives 0, and the
    // load log names it as `what` ("axis min") unless the load said its text does not read.
    double EvaluateSetting(TTDXExpression& expr, const QString& settingName, const QString& what);
    // As EvaluateSetting, but tells whether the setting evaluated; value is untouched when not.
    bool TryEvaluateSetting(TTDXExpression& expr, const QString& settingName, const QString& what, double& value);
    // How the load log names the end of plot `index`: "plot 2 min".
    static QString PlotEndMistakeName(int index, const QString& end);
    // The tick spacing's value (a cursor's default step); 0 when it does not evaluate.
    double TickSpacingValue();

    void SetProblem(TTDXProblem* problem) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item) override;
    void Clear() override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    bool IsOutputObject() override { return true; }

private:
    std::vector<std::unique_ptr<TTDXNumberLinePlot>> m_plots;
    std::vector<std::unique_ptr<TTDXXYLabel>> m_labels;
    QPointer<TKvNumberLine> m_screenControl;
    QPointer<TKvNumberLine> m_printControl;
};

} // namespace rir
