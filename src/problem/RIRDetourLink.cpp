/*
 * Makes the detour link's control, a flat picture button, and turns its click into a detour
 * request. The object manager maps the clicked control to its control info, and the name of that
 * info's step goes to the problem's RequestDetour. While printing, and whenever its controls are
 * finished, the button is collapsed so the text shows no button.
 */
#include "problem/RIRDetourLink.h"
#include "platform/LogCaught.h"

#include "platform/richview/RVControlItemInfo.h"
#include "platform/ui/DrawnPictures.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRPopupImages.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"

namespace rir {

namespace {
// Hidden and taking no room.
void collapse(QWidget* control)
{
    // Both the size and the fixed size go to zero, so a layout cannot give it room again.
    control->resize(0, 0);
    control->setFixedSize(0, 0);
    control->hide();
}
} // namespace

TTDXDetourLinkControl::TTDXDetourLinkControl(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("DetourLinkControl"));
    setAutoRaise(true); // highlighted while the pointer is over it
    setFocusPolicy(Qt::NoFocus);
    setIcon(drawn::Icon([](qreal ratio) { return popupimages::DetourLinkPicture(ratio); }, drawn::ScreenRatio(this)));
    setIconSize(popupimages::DetourLinkSize);
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    setFixedSize(popupimages::DetourLinkSize);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click here to get more detailed help on answering this."));
}

TTDXDetourLink::TTDXDetourLink(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("detourlink");
}

QWidget* TTDXDetourLink::CreateControl(TCustomRichView*, const QStringList&, const QString&)
{
    auto* control = new TTDXDetourLinkControl();
    // The control is captured so that Click can find the info of this very button.
    connect(control, &QToolButton::clicked, this, guarded("A detour link", [this, control] { Click(control); }));
    return control;
}

void TTDXDetourLink::PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item)
{
    int shift = 0;
    InitControl(richView, item.control(), shift);
    item.vAlign = rvvaMiddle;
    // Centred on the line and moved down by 4, taken as an absolute shift.
    item.vShift = 4;
    item.vShiftAbs = true;
}

void TTDXDetourLink::InitControl(TCustomRichView*, QWidget* control, int&)
{
    if (!control)
        return;
    control->setEnabled(true);
    if (Problem() && Problem()->Printing)
        collapse(control);
}

void TTDXDetourLink::FinishControl(TTDXControlInfo& info)
{
    // The pointer may already be empty once the control is freed.
    if (QWidget* control = info.Control.data())
        collapse(control);
}

void TTDXDetourLink::Click(QObject* sender)
{
    auto* control = qobject_cast<TTDXDetourLinkControl*>(sender);
    if (!control || !Problem())
        return;
    TTDXObjectManager* manager = GetObjectManager();
    TTDXControlInfo* info = manager ? manager->FindControlInfo(control) : nullptr;
    // A control without info, or info without a step, asks for nothing.
    if (!info || !info->Step)
        return;
    Problem()->RequestDetour(info->Step->Name());
}

bool TTDXDetourLinkControl::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QToolButton::event(e); });
}

} // namespace rir
