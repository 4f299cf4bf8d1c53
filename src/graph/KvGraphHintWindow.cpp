/*
 * Shows hint text in a frameless tool-tip window. MaxLineWidth and CalcHintRect measure text in
 * the window's font so a caller can size the window. ActivateHint stores the text and shows the
 * window at the given rectangle. paintEvent fills the window with Color, draws a one-pixel border
 * and centres the word-wrapped text.
 */
#include "graph/KvGraphHintWindow.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

namespace rir {

namespace {

constexpr int TextInset = 2;

} // namespace

TKvGraphHintWindow::TKvGraphHintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    // The hint appears without taking focus and lets mouse events pass through to the window
    // below.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int TKvGraphHintWindow::MaxLineWidth(const QString& text) const
{
    if (text.isEmpty())
        return 0;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& line : text.split(lineEnd))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

QRect TKvGraphHintWindow::CalcHintRect(int maxWidth, const QString& text) const
{
    const QFontMetrics fm(font());
    QString t = text;
    // CR LF and lone CR become LF, the same conversion paintEvent applies, so the measured text
    // breaks its lines where the painted text does.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    // The width is at least 1, so word wrapping always has a positive width to fit.
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(maxWidth, 1), 0), Qt::TextWordWrap | Qt::AlignHCenter, t);
    // Room for the inset and a pixel of border on each side.
    return QRect(0, 0, r.width() + TextInset + 4, r.height() + TextInset + 2);
}

void TKvGraphHintWindow::ActivateHint(const QRect& rect, const QString& text)
{
    m_caption = text;
    setGeometry(rect);
    show();
    update();
}

void TKvGraphHintWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Color);
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QString t = m_caption;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    // The inset applies only to the left and top edges; the size from CalcHintRect leaves room on
    // the other sides.
    p.drawText(rect().adjusted(TextInset, TextInset, 0, 0), Qt::TextWordWrap | Qt::AlignHCenter, t);
}

} // namespace rir
