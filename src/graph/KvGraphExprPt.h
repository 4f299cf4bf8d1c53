// One defining point of a drawn graph object, kept as two expression texts so that a problem
// can bind a point to an expression and a student's point keeps the digits it was placed
// with. The value is recomputed from the texts on every read; nothing is cached.
#pragma once

#include "graph/KvGraphPt.h"

#include <QString>
#include <functional>

namespace rir {

// Turns a point text into its value; raises when the text has none.
using TKvGraphExprEvaluator = std::function<double(const QString& text)>;

class TKvGraphExprPt {
public:
    QString XText = QStringLiteral("0");
    QString YText = QStringLiteral("0");
    // Unset: the texts are read as plain numbers (EConvertError for anything else).
    TKvGraphExprEvaluator OnEvaluate;

    double Evaluate(const QString& text) const;
    double GetX() const { return Evaluate(XText); }
    double GetY() const { return Evaluate(YText); }
    TKvGraphPt GetXY() const { return {GetX(), GetY()}; }
    // Stored with 4 significant digits; NaN stores an empty text.
    void SetX(double v);
    void SetY(double v);
    void SetXY(const TKvGraphPt& p)
    {
        SetX(p.X);
        SetY(p.Y);
    }
    // Copies the texts, not the evaluator.
    void Assign(const TKvGraphExprPt& source)
    {
        XText = source.XText;
        YText = source.YText;
    }
};

// A number as a point stores it: 4 significant digits.
QString PointText(double v);

} // namespace rir
