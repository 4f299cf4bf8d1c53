// TTDXDetourLink: a problem object (element "detourlink") whose control, a small picture
// button in a step's text, asks for the detour of that step. It has no attributes of its own.
#pragma once

#include "problem/RIRNamedObject.h"

#include <QToolButton>

namespace rir {

class TTDXDetourLinkControl : public QToolButton {
    Q_OBJECT
public:
    explicit TTDXDetourLinkControl(QWidget* parent = nullptr);

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
};

class TTDXDetourLink : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXDetourLink(TTDXObjectHolder* owner);

    // A click on a placed control: the problem is asked for the detour of the step whose text
    // holds it. A control the object manager no longer knows does nothing.
    void Click(QObject* sender);

    void PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void FinishControl(TTDXControlInfo& info) override;
};

} // namespace rir
