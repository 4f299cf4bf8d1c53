// The small window that shows the hint of the graph part under the mouse pointer: a frameless
// top-level window in a pale yellow, its text centred and broken into words to fit.
#pragma once

#include <QWidget>

namespace rir {

class TKvGraphHintWindow : public QWidget {
public:
    explicit TKvGraphHintWindow(QWidget* parent = nullptr);

    QColor Color = QColor(255, 255, 200);
    const QString& Caption() const { return m_caption; }

    // The widest line of the text in the window's font; 0 for an empty text. Lines end at CR,
    // at LF and at CR LF.
    int MaxLineWidth(const QString& text) const;
    // The window's rectangle for the text at (0, 0), broken to fit maxWidth.
    QRect CalcHintRect(int maxWidth, const QString& text) const;
    // Shows the text in the rectangle (screen coordinates).
    void ActivateHint(const QRect& rect, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

} // namespace rir
