/*
 * Hosts an embedded answer control inside an equation, asked of the document lazily when the node
 * is first measured. CalcMetrics calls GetControl, and with a control the node takes the control's
 * size; SetPosition then moves the control into the document's container over the node's absolute
 * box. A connection to the control's destroyed signal invalidates the equation, so the next
 * measure asks for a new control. Without a control, the node measures and paints its name inside
 * the document's empty-box frame.
 */
#include "equation/KvEqObject.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqEditor.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

TKvEqObject::TKvEqObject(const QString& name) : ObjectName(name)
{
    // Registers the node as the control kind, which the document keeps in its control register.
    m_isControlNode = true;
}

TKvEqObject::~TKvEqObject()
{
    // Deletes the hosted control together with the node; a control already destroyed elsewhere is
    // skipped because the QPointer is then null.
    FreeControl();
}

void TKvEqObject::FreeControl()
{
    // Disconnects first, so that deleting the control does not run the destroyed handler, which
    // would call InvalidateUp on this node while it is being torn down.
    QObject::disconnect(m_destroyed);
    // The QPointer is null once the control was destroyed by its owner.
    delete m_control.data();
    m_control.clear();
}

void TKvEqObject::SetObjectName(const QString& name)
{
    // Only a real change of name frees the control and clears the failure flag, so the next
    // GetControl asks the document again.
    if (name == ObjectName)
        return;
    ObjectName = name;
    FreeControl();
    m_createFailed = false;
    InvalidateUp();
}

QWidget* TKvEqObject::GetControl()
{
    // Asks only when there is no control, the name is not empty and an earlier request has not
    // failed.
    if (!m_control && !ObjectName.isEmpty() && !m_createFailed) {
        TKvEqDocument* doc = GetDocument();
        QWidget* control = doc ? doc->CreateControl(ObjectName) : nullptr;
        if (control) {
            m_control = control;
            // Freed by its owner: the equation closes the gap and asks again when measured.
            m_destroyed = QObject::connect(control, &QObject::destroyed, [this] { InvalidateUp(); });
            if (auto* editor = dynamic_cast<TKvEqEditor*>(control)) {
                editor->SetEqFont(GetFont());
                // The control's bottom lies its descent below the baseline; for example a descent
                // of 5 gives an offset of -5, which CalcMetrics turns into a descent of 5.
                m_baselineOffset = -editor->Descent();
            }
        } else if (doc && doc->OnCreateControl) {
            m_createFailed = true;
        }
    }
    return m_control.data();
}

void TKvEqObject::SetBaselineOffset(int value)
{
    if (value == m_baselineOffset)
        return;
    m_baselineOffset = value;
    InvalidateUp();
}

void TKvEqObject::ControlResized()
{
    // Without metrics the node is still waiting for its first measure, so there is nothing to
    // compare yet.
    if (!m_control || !HasMetrics())
        return;
    if (m_control->width() != GetWidth() || m_control->height() != GetHeight())
        InvalidateUp();
}

TKvEqMetrics TKvEqObject::CalcMetrics()
{
    const Font& font = GetFont();
    const int em = EmWidthOf(font);
    if (QWidget* control = GetControl())
        return TKvEqMetrics(eqint::add(m_baselineOffset, control->height()), -m_baselineOffset, control->width(), em);
    const TextMetrics tm = EqTextMetrics(font);
    const int w = MeasureText(font, ObjectName).width();
    // The name box is the text width plus Padding percent of the em on each side: em 16 at 25
    // percent adds 4 + 4 pixels.
    return TKvEqMetrics(tm.ascent, tm.descent, eqint::add(w, eqint::mul(2, PercentOf(Padding, em))), em);
}

void TKvEqObject::Paint(Canvas& canvas)
{
    // A hosted control draws itself, so the node paints nothing under it.
    if (m_control)
        return; // the control paints itself
    CanvasStateSaver saver(canvas);
    if (TKvEqDocument* doc = GetDocument()) {
        canvas.setPen(doc->EmptyBoxPen());
        canvas.setBrush(doc->EmptyBoxBrush());
    }
    canvas.rectangle(0, 0, GetWidth(), GetHeight());
    // After the frame is filled, a clear brush keeps the name's text from painting a background
    // over it.
    Brush clear = canvas.brush();
    clear.setStyle(BrushStyle::Clear);
    canvas.setBrush(clear);
    canvas.textOut(PercentOf(Padding, GetEmWidth()), 0, ObjectName);
}

void TKvEqObject::SetPosition(int x, int y)
{
    // The base stores Left and Top first, because PlaceControl reads them through
    // GetAbsolutePosition.
    TKvEqNode::SetPosition(x, y);
    PlaceControl();
}

void TKvEqObject::PlaceControl()
{
    TKvEqDocument* doc = GetDocument();
    // Without a control or a container there is nowhere to place anything; the node stays laid out
    // regardless.
    if (!m_control || !doc || !doc->Container)
        return;
    QWidget* container = doc->Container;
    if (m_control->parentWidget() != container)
        m_control->setParent(container);
    int ax = 0, ay = 0;
    // The node's position summed with all its ancestors' positions is used as the control's
    // geometry in the container.
    GetAbsolutePosition(ax, ay);
    const QRect place(ax, ay, GetWidth(), GetHeight());
    // Geometry and visibility are set only when they differ, so a layout that changed nothing
    // leaves the widget alone.
    if (m_control->geometry() != place)
        m_control->setGeometry(place);
    if (m_control->isHidden())
        m_control->show();
}

void TKvEqObject::DeleteRange(TKvEqCaretEvent& event)
{
    // Only a range that begins at the node's start removes it; clearing the name empties the node
    // and frees its control.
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
