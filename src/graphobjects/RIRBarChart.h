// TTDXBarChart: the problem object of a "barchart" element, a bar chart in the problem text:
// bars with a value expression, colours and a text; a value axis whose bounds are
// expressions; free labels; an optional legend and optional letters naming the bars. The
// object keeps texts only: every configuration of its control evaluates them afresh, and a
// setting that fails to evaluate is reported in the problem's error list and taken as 0.
#pragma once

#include "graphobjects/GraphLabelLook.h"
#include "graphobjects/KvBarChart.h"
#include "problem/RIRNamedObject.h"

#include <memory>
#include <vector>

namespace rir {

class TTDXBarChart;

class TTDXBarChartComponent {
public:
    virtual ~TTDXBarChartComponent() = default;
    bool Visible = true;

    virtual QString GetDescription() const = 0;
    virtual void AddToChart(TTDXBarChart& object, TKvBarChart& chart);
    virtual void WriteXML(TDomElement& element) const;
    virtual void ReadXML(const TDomElement& element);
};

class TTDXBarPiece : public TTDXBarChartComponent {
public:
    TColor LineColor = clBlack;
    TColor Color = clBlack;
    QString Value;
    QString Text;
    bool HideLegend = false;

    QString GetDescription() const override { return Value; }
    void AddToChart(TTDXBarChart& object, TKvBarChart& chart) override;
    void WriteXML(TDomElement& element) const override;
    void ReadXML(const TDomElement& element) override;
};

class TTDXBarLabel : public TTDXBarChartComponent, public TTDXLabelLook {
public:
    TTDXBarLabel() : TTDXLabelLook(3) {}

    QString X;
    QString Y;
    bool GraphUnits = false;

    QString GetDescription() const override;
    void AddToChart(TTDXBarChart& object, TKvBarChart& chart) override;
    void WriteXML(TDomElement& element) const override;
    void ReadXML(const TDomElement& element) override;
};

struct TTDXBarAxis {
    int LabelSpacing = 2;
    QString Title;
    bool TitleVertical = false;
    QString Min = QStringLiteral("0");
    QString Max = QStringLiteral("100");
    QString TickSpacing = QStringLiteral("5");
};

class TTDXBarChart : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXBarChart(TTDXObjectHolder* owner);
    ~TTDXBarChart() override;

    bool Grid = true;
    bool ShowLegend = true;
    bool UseLetters = false;
    bool ZeroBar = false;
    TKvBarOrientation Orientation = barVertical;
    int BarWidth = 20;
    int BarHeight = 400; // percent of the bar width
    int BarGap = 25;     // percent of the bar width
    QString Title;
    TTDXBarAxis Axis;
    std::vector<std::unique_ptr<TTDXBarPiece>> Bars;
    std::vector<std::unique_ptr<TTDXBarLabel>> Labels;

    bool IsOutputObject() override { return true; }
    void Clear() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    void ConfigureChart(TKvBarChart& chart);
    // The value of a setting's expression; a failure goes to the problem's error list
    // ("Error in object <name> setting <setting>", then the error) and to the author (naming
    // it `what`, else `setting`), and gives 0.
    double EvaluateSetting(const QString& text, const QString& setting, const QString& what = QString());
    // How the author's lines name a bar's value: "bar 1 value".
    static QString BarMistakeName(int index);
    // The text with references expanded (as it stands without a problem, or where it cannot be
    // expanded: then `what` is named once per draw).
    QString Expand(const QString& text, const QString& what, bool formula = false);
};

} // namespace rir
