// A curve given by callbacks: y = f(x), x = f(y) or a parametric curve (x(t), y(t)). The plot
// samples about once per pixel, bisects the ends of the function's domain, recognises poles
// between two samples and draws both branches out to the edge of the axis range instead of
// joining them, and can put arrow heads at both ends. It keeps the pixel of every sample of the
// last drawing for distance queries.
//
// However badly the callbacks behave (raising, returning NaN or infinities, slow, oscillating
// at every pixel), one drawing makes a bounded number of evaluations: the extra evaluations of
// domain edges and poles share a budget of a few per sample, and a drawing that runs past its
// time budget treats the samples left as undefined.
#pragma once

#include "graph/KvGraphPart.h"

#include <QPoint>
#include <functional>
#include <limits>
#include <vector>

namespace rir {

class TKvGraphFunction;

enum TKvGraphFunctionType { ftFofX, ftFofY, ftFofT };

using TKvGraphOnGetFuncRange = std::function<void(TKvGraphFunction& sender, double& min, double& max, int& nPoints)>;
// One sample; false when the function is undefined at t.
using TKvGraphOnGetFuncValue = std::function<bool(TKvGraphFunction& sender, double t, TKvGraphPt& pt)>;

class TKvGraphFunction : public TKvGraphCustomPlot {
public:
    // The pixel of an undefined sample.
    static constexpr int Undefined = std::numeric_limits<int>::min();
    // The largest sample count a parametric range handler may ask for.
    static constexpr int MaxSamples = 100000;
    // Extra evaluations (domain edges, poles) allowed per sample of one drawing, and on top.
    static constexpr int ExtraEvaluationsPerSample = 3;
    static constexpr int ExtraEvaluationsBase = 200;

    TKvGraphFunction() = default;
    QString className() const override { return QStringLiteral("TKvGraphFunction"); }

    TKvGraphFunctionType FunctionType() const { return m_functionType; }
    void SetFunctionType(TKvGraphFunctionType t) { setField(m_functionType, t); }
    bool CheckAsymptote() const { return m_checkAsymptote; }
    void SetCheckAsymptote(bool v) { setField(m_checkAsymptote, v); }
    bool ArrowBegin() const { return m_arrowBegin; }
    void SetArrowBegin(bool v) { setField(m_arrowBegin, v); }
    bool ArrowEnd() const { return m_arrowEnd; }
    void SetArrowEnd(bool v) { setField(m_arrowEnd, v); }
    // Milliseconds one drawing may spend evaluating; later samples count as undefined.
    int EvaluationTimeBudgetMs = 2000;

    TKvGraphOnGetFuncRange OnGetFuncRange;
    TKvGraphOnGetFuncValue OnGetFuncValue;

    // The parameter range and sample count of a drawing.
    void GetRange(double& min, double& max, int& n);
    // One sample; false when undefined, when the handler raises or is missing, or when the
    // point is not finite.
    bool EvaluateAt(double t, TKvGraphPt& pt);

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    double DistanceTo(int x, int y) override;

    // The pixels of the samples of the last drawing ({Undefined, Undefined} where undefined).
    const std::vector<QPoint>& SamplePixels() const { return m_pixels; }
    // Evaluations made by the last drawing.
    int LastEvaluationCount() const { return m_evaluations; }
    // The drawing in progress: a number no other drawing of any function had, 0 while none
    // runs. A value handler may keep, for one drawing, what cannot change while it draws.
    quint64 DrawingSerial() const { return m_drawing; }

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

private:
    struct DrawState;
    // Bisects between a defined and an undefined parameter (at most 50 halvings, down to a
    // relative 1e-9); the last defined point found, edge when none.
    TKvGraphPt BisectEdge(DrawState& s, double defined, double undefined, TKvGraphPt edge);
    void BisectDomainStart(DrawState& s, double t0, double t, const TKvGraphPt& p);
    void BisectDomainEnd(DrawState& s, double t0, double t, const TKvGraphPt& p0);
    bool HandlePole(DrawState& s, double t0, const TKvGraphPt& p0, double t, const TKvGraphPt& p1, double h);
    bool ExtraEvaluate(DrawState& s, double t, TKvGraphPt& pt);
    void RecordArrowPoint(DrawState& s, const TKvGraphPt& p);
    void DrawArrowHeads(DrawState& s);
    static TFixedPoint FixedOf(const DrawState& s, const TKvGraphPt& p);

    TKvGraphFunctionType m_functionType = ftFofX;
    bool m_checkAsymptote = true;
    bool m_arrowBegin = false;
    bool m_arrowEnd = false;
    std::vector<QPoint> m_pixels;
    int m_evaluations = 0;
    quint64 m_drawing = 0;
};

} // namespace rir
