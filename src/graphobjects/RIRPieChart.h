// TTDXPieChart: the problem object of a "piechart" element, a pie chart in the problem text.
// Each piece has a description, a colour and a value expression; the legend lists the pieces
// with their shares. The object keeps texts only: every configuration of its control
// evaluates the values and expands the texts afresh.
#pragma once

#include "graphobjects/KvPieChart.h"
#include "problem/RIRNamedObject.h"

#include <vector>

namespace rir {

struct TTDXPieLegend {
    int LegendSpacing = 10;
    int LabelSpacing = 5;
    TKvPieLegendLabelFormat LabelFormat = lfPercent;
    TKvPieLegendAlign LegendAlign = lpRight;
    bool Visible = true;
    QString ValueFormat;
};

struct TTDXPiePiece {
    QString Description;
    TColor Color = clRed;
    QString Value;
};

class TTDXPieChart : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXPieChart(TTDXObjectHolder* owner);

    // 0 small, 1 medium, 2 large.
    int Size = 0;
    TColor OutlineColor = clBlack;
    QString Title;
    TTDXPieLegend Legend;
    std::vector<TTDXPiePiece> Pieces;

    // The pie's diameter in pixels for a size.
    static int PieSizeOf(int size);

    bool IsOutputObject() override { return true; }
    void Clear() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    void ConfigureChart(TKvPieChart& chart);

private:
    // How the author's lines name a datum's value: "datum 1 value".
    static QString datumMistakeName(int index);
};

} // namespace rir
