#include "equation/KvEqObject.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

TKvEqObject::TKvEqObject(const QString& name) : ObjectName(name)
{
    m_isControlNode = true;
}

void TKvEqObject::SetObjectName(const QString& name)
{
    if (name == ObjectName)
        return;
    ObjectName = name;
    InvalidateUp();
}

TKvEqMetrics TKvEqObject::CalcMetrics()
{
    const Font& font = GetFont();
    const int em = EmWidthOf(font);
    const TextMetrics tm = EqTextMetrics(font);
    const int w = MeasureText(font, ObjectName).width();
    return TKvEqMetrics(tm.ascent, tm.descent, eqint::add(w, eqint::mul(2, PercentOf(Padding, em))), em);
}

void TKvEqObject::Paint(Canvas& canvas)
{
    CanvasStateSaver saver(canvas);
    if (TKvEqDocument* doc = GetDocument()) {
        canvas.setPen(doc->EmptyBoxPen());
        canvas.setBrush(doc->EmptyBoxBrush());
    }
    canvas.rectangle(0, 0, GetWidth(), GetHeight());
    Brush clear = canvas.brush();
    clear.setStyle(BrushStyle::Clear);
    canvas.setBrush(clear);
    canvas.textOut(PercentOf(Padding, GetEmWidth()), 0, ObjectName);
}

void TKvEqObject::DeleteRange(TKvEqCaretEvent& event)
{
    if (std::min(event.Caret, event.Anchor) != 0)
        return;
    SetObjectName(QString());
}

QString TKvEqObject::WriteText()
{
    return QStringLiteral("@INPUT{") + ObjectName + u'}';
}

void TKvEqObject::WriteMarkup(QStringList& lines, int)
{
    lines.append(QStringLiteral("<input>") + ObjectName + QStringLiteral("</input>"));
}

} // namespace rir
