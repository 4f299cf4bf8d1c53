// TTDXXYCursor ("xycursor"): the student answers by placing a point on an XY graph of the same
// problem. The point cursor snaps to the graph's tick spacings, its place shows as "(x,y)" in
// the answer box, and the answer is right when the point equals one of the expected points.
#pragma once

#include "graphobjects/TDXCursorBase.h"

#include <functional>
#include <memory>

class QDialog;

namespace rir {

// What the XY cursor needs of the graph object it names: the control it places its point on,
// the snap steps, and the hooks around the graph's enlarged window.
class XYCursorGraph {
public:
    virtual ~XYCursorGraph() = default;
    virtual TKvCustomGraph* CursorGraphControl() = 0;
    // The x and y tick spacings' values; errors raise.
    virtual double CursorSnapX() = 0;
    virtual double CursorSnapY() = 0;
    // Null hooks detach the cursor.
    virtual void SetCursorWindowHooks(bool attached, std::function<void(QDialog&)> onShow,
                                      std::function<void(QDialog&)> onOK) = 0;
};

class TTDXXYCursor : public TTDXCursorObject {
    Q_OBJECT
public:
    explicit TTDXXYCursor(TTDXObjectHolder* owner);
    ~TTDXXYCursor() override;

    TTDXExpression StartX;
    TTDXExpression StartY;
    bool CustomCorrectAnswer = false;
    QString CustomAnswerX;
    QString CustomAnswerY;
    double PointX = 0;
    double PointY = 0;

    XYCursorGraph* Graph();
    QString PairText(double x, double y) const;
    // The correct answer as the box and the answer sheet show it: the custom answer, else the
    // first expected point, (0,0) without one; UnknownAnswerText where it cannot be worked
    // out (named with its place).
    QString CorrectAnswerText();
    // The enlarged window's hand-over, before it shows and after it closed with OK.
    void EnlargedShow(QDialog& window);
    void EnlargedOK(QDialog& window);

    TKvCustomGraph* LinkedControl() override;
    void GetValueText(QString& text) override { text = QStringLiteral("(?,?)"); }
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
    void GetResponse(Value& value) override;
    void GetOutput(Value& value) override;

protected:
    QString TwoCursorsMessage() const override
    {
        return QStringLiteral("Attempt to create to XY-Cursors at the same time.");
    }
    QString BoxText(bool output, bool response) override;
    QString FinishedText() override;
    QString StartText() override;
    void SetUpPointCursor(TTDXXYPointCursor* cursor) override;
    void AttachControl(TKvCustomGraph* control, bool created) override;
    MarkerPlace MarkerPosition(TKvCustomGraph* control, double& x, double& y) override;
    void DetachWindowEvents() override;

private:
    void startPoint(double& x, double& y);
    XYCursorGraph* m_graph = nullptr;
    // Speaks for an XY graph object that names no cursor interface itself.
    std::unique_ptr<XYCursorGraph> m_adapter;
    bool m_lookedUp = false;
};

} // namespace rir
