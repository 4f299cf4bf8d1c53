#include "objects/RIRAnswerControls.h"

#include "platform/Color.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "problem/RIRProblem.h"

#include <QPainter>
#include <QPolygon>
#include <optional>

#include <algorithm>
#include <cmath>

namespace rir {

QFont AnswerQFont(TCustomRichView* view)
{
    if (view && view->style() && view->style()->textStyleCount() > 0)
        return view->style()->textStyle(0).font();
    return QFont();
}

Font EquationFontOf(const QFont& qf)
{
    const int points = qf.pointSize() > 0 ? qf.pointSize() : (qf.pixelSize() * 72 + 48) / 96;
    Font font(qf.family(), points);
    font.setBold(qf.bold());
    font.setItalic(qf.italic());
    return font;
}

Font AnswerEqFont(TCustomRichView* view)
{
    if (!view || !view->style() || view->style()->textStyleCount() == 0)
        return EquationFontOf(AnswerQFont(view));
    // Every answer control of a step asks: the font made last is given again for an equal style
    // (as a control item gives its control the font of its style).
    const RVTextStyle& style = view->style()->textStyle(0);
    struct Made {
        RVTextStyle style;
        Font font;
    };
    static std::optional<Made> last;
    if (!last || !(last->style == style)) {
        Font font = EquationFontOf(style.font());
        font.setColor(color::toQColor(style.color));
        last = Made{style, std::move(font)};
    }
    return last->font;
}

QColor WrongMarkColor()
{
    return QColor(191, 35, 36);
}

void PaintAnswerFrame(QPainter& p, const QRect& rect, const QColor& fill, const QColor& shadow, const QColor& light)
{
    p.fillRect(rect, fill);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (ratio != 1 && p.worldTransform().type() <= QTransform::TxTranslate) {
        // On a screen of another pixel density the sides are laid on the screen's own pixels,
        // each as thick as a unit's whole pixels: at 1.5 a line of one unit at the right or
        // bottom edge would fall between them or past the box's last pixel, and not show.
        const QPointF origin = p.worldTransform().map(QPointF(rect.topLeft()));
        const int left = int(std::floor(origin.x() * ratio)), top = int(std::floor(origin.y() * ratio));
        const int right = int(std::floor((origin.x() + rect.width()) * ratio)),
                  bottom = int(std::floor((origin.y() + rect.height()) * ratio));
        const int t = std::max(1, int(ratio));
        p.save();
        p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        p.fillRect(QRect(left, top, right - left, t), shadow);
        p.fillRect(QRect(left, top, t, bottom - top), shadow);
        p.fillRect(QRect(left, bottom - t, right - left, t), light);
        p.fillRect(QRect(right - t, top, t, bottom - top), light);
        p.restore();
        return;
    }
    const QRect r = rect.adjusted(0, 0, -1, -1);
    p.setPen(shadow);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void PaintWrongMark(QPainter& p, int w)
{
    p.setPen(WrongMarkColor());
    p.setBrush(WrongMarkColor());
    p.drawPolygon(QPolygon({QPoint(w - 2, 1), QPoint(w - 6, 1), QPoint(w - 2, 5)}));
}

void AnswerEnterPressed(TTDXProblem* problem, QWidget* control)
{
    if (!problem)
        return;
    if (problem->AllInputsAnswered())
        problem->RequestCheckAnswer(control);
    else
        problem->FocusNextInput(control);
}

} // namespace rir
