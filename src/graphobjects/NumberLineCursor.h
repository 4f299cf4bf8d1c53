// TTDXNumberLineCursor ("nlcursor"): the student answers by placing a point on a number line of
// the same problem. The point moves by a fixed increment (the line's tick spacing unless set)
// and may go past either end of the axis, meaning minus or plus infinity. The answer is right
// when the value equals the x of an expected point within the tolerance (set, or derived from
// the number format's decimals).
#pragma once

#include "graphobjects/TDXCursorBase.h"

namespace rir {

class TTDXNumberLine;
class TKvNumberLine;

class TTDXNumberLineCursor : public TTDXCursorObject {
    Q_OBJECT
public:
    explicit TTDXNumberLineCursor(TTDXObjectHolder* owner);
    ~TTDXNumberLineCursor() override;

    TTDXExpression Start;
    TTDXExpression Increment;
    TTDXExpression Tolerance;
    // The student's value; may be infinite.
    double Value = 0;

    // The named number line, looked up on first use; null when there is none of that kind.
    TTDXNumberLine* Graph();
    double IncrementValue();
    double ToleranceValue();
    // The value equals x: two infinities of one sign are equal, an infinity never equals a
    // finite number, finite values by the tolerance (or, with 0, the relative 1e-8 rule).
    bool Matches(double x);
    // A move of the point cursor to x: beyond the axis the value is an infinity and the
    // snap interval reaches the axis end.
    void PointMoved(double x);
    // The first expected x, 0 without one; raises where it cannot be worked out (named).
    double FirstExpectedX();
    // The correct answer as the box and the answer sheet show it: the first expected x, 0
    // without one; UnknownAnswerText where it cannot be worked out.
    QString CorrectAnswerText();

    TKvCustomGraph* LinkedControl() override;

    void GetValueText(QString& text) override { text = QStringLiteral("?"); }
    void SetProblem(TTDXProblem* problem) override;
    void ReadXML(const TDomElement& element) override;
    void LogDocumentMistakes() override;
    void WriteXML(TDomElement& element) override;
    void Evaluate() override;
    void ResetAnswer() override;
    TTDXCheckStatus CheckAnswer(TTDXControlInfo& info) override;
    void StoreResponse(TTDXControlInfo& info) override;
    void ShowCorrectAnswer(TTDXControlInfo& info) override;
    void ClearAnswer(TTDXControlInfo& info) override;
    std::unique_ptr<TDomElement> WriteReviewData(TDomElement& root) override;
    void ReadReviewData(const TDomElement& element) override;
    void GetResponse(rir::Value& value) override;
    void GetOutput(rir::Value& value) override;

protected:
    QString TwoCursorsMessage() const override
    {
        return QStringLiteral("Attempt to create two NumberLine-Cursors at the same time.");
    }
    QString ArrowKeysAim() const override { return QStringLiteral("plot your point"); }
    QString BoxText(bool output, bool response) override;
    QString FinishedText() override;
    QString StartText() override;
    void SetUpPointCursor(TTDXXYPointCursor* cursor) override;
    void AttachControl(TKvCustomGraph* control, bool created) override;
    MarkerPlace MarkerPosition(TKvCustomGraph* control, double& x, double& y) override;

private:
    // The start for the values drawn; 0, named once per draw, where it fails.
    double startValue();
    // The step the cursor moves by: the increment, or the line's tick spacing; 1, named once
    // per draw, where it fails.
    double snapInterval();
    TTDXNumberLine* m_graph = nullptr;
    bool m_lookedUp = false;
};

} // namespace rir
