#include "objects/RIRAnswerControls.h"

#include "platform/Color.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "problem/RIRProblem.h"

#include <QPainter>
#include <QPolygon>
#include <optional>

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
