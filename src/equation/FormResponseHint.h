// The small rounded popup that shows a student's answer: "You answered  " followed by the
// answer typeset as an equation, both on one baseline, on a pale yellow rounded shape. It is a
// tool window that stays on top, never takes the focus and lets the mouse through to what lies
// below it.
#pragma once

#include "equation/KvEqLabel.h"

#include <QWidget>

namespace rir {

class TfrmResponseHint : public QWidget {
    Q_OBJECT
public:
    explicit TfrmResponseHint(QWidget* parent = nullptr);

    TKvEqLabel* Caption() const { return m_lblStatic; }
    TKvEqLabel* Response() const { return m_eqlResponse; }
    // The rounded shape, in the hint's coordinates.
    QRect ShapeRect() const { return m_shape; }
    // The size of the rounded corners' ellipse.
    int CornerSize() const { return m_corner; }

    void SetInterpretFunctions(bool on);
    // Typesets the answer; the same text as last time is left alone. A text that does not read
    // is reported in an error box and shown as "!ERROR".
    void SetResponse(const QString& text);
    const QString& LastResponse() const { return m_response; }
    // Places the parts, sizes the hint to them and rounds its corners.
    void LayoutHint();
    // Shows the hint with its top left corner at the global point, without activating it.
    void ShowAt(const QPoint& globalPos);

    static const QColor BackColor;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TKvEqLabel* m_lblStatic;
    TKvEqLabel* m_eqlResponse;
    QRect m_shape;
    int m_corner = 0;
    QString m_response;
};

} // namespace rir
