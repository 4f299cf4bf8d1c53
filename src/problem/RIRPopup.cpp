/*
 * Provides a replaceable popup service and the default way popup forms are made and shown.
 * current() returns the instance last installed through setCurrent, or else a function-local
 * default that lives until the program ends. The two creation methods build TfrmPopupMsg forms
 * without showing them, and ShowPopup then either runs a form modally and deletes it or shows it
 * modelessly so that it frees itself when closed. ShowPopupCorrect and ConfirmHint build their own
 * forms and always pass them to ShowPopup as modal.
 */
#include "problem/RIRPopup.h"

#include "problem/FormPopupMsg.h"
#include "platform/ui/UiService.h"
#include "problem/FormHintConfirmation.h"
#include "problem/RIRMessage.h"

#include <QApplication>
#include <QPointer>

namespace rir {

namespace {

// Built on first use and used whenever no other instance is installed.
TTDXPopupService& defaultService()
{
    static TTDXPopupService service;
    return service;
}

// Returns a reference to the stored pointer so that setCurrent can assign through it; nullptr here
// means the default is in use.
TTDXPopupService*& currentService()
{
    static TTDXPopupService* service = nullptr;
    return service;
}

} // namespace

void ClosePopupForm(QDialog* form)
{
    if (!form)
        return;
    form->close();
    // A form with WA_DeleteOnClose is already freed by close(), so deleteLater is only queued for
    // the others, which avoids deleting it twice.
    if (!form->testAttribute(Qt::WA_DeleteOnClose))
        form->deleteLater();
}

// ---------------------------------------------------------------- TTDXPopupService

TTDXPopupService::~TTDXPopupService() = default;

TTDXPopupService& TTDXPopupService::current()
{
    TTDXPopupService* s = currentService();
    return s ? *s : defaultService();
}

TTDXPopupService* TTDXPopupService::setCurrent(TTDXPopupService* service)
{
    // The installed instance is not owned, so it must outlive its installation; ScopedPopupService
    // restores the previous pointer that is returned here.
    TTDXPopupService* previous = currentService();
    currentService() = service;
    return previous;
}

QDialog* TTDXPopupService::CreateMessagePopup(QWidget* owner, TTDXMessage& message, const TTDXPopupSwitches& switches)
{
    return new TfrmPopupMsg(owner, &message, switches.RightPicture, switches.ThirdPicture, switches.HideTopPanel,
                            switches.ExtraFlag);
}

QDialog* TTDXPopupService::CreateTextPopup(QWidget* owner, int width, bool picture, const QString& rvxml,
                                           TTDXProblem* problem)
{
    return TfrmPopupMsg::CreateWithText(owner, problem, rvxml, picture, width);
}

int TTDXPopupService::ShowPopup(QDialog* form, bool modal)
{
    if (!form)
        return 0;
    if (modal) {
        // The form is watched by a QPointer, and its owner is read before it is deleted, because
        // neither can be reached safely afterwards.
        QPointer<QDialog> guard(form);
        QPointer<QWidget> owner = form->parentWidget();
        const int result = ui::UiService::current().execDialog(*form);
        // If the form was destroyed while it ran, guard is null and deleting null does nothing.
        delete guard.data();
        // The window the popup covered has the keyboard again, also where nothing else
        // activates it once the popup is gone (no window manager).
        if (owner && owner->isVisible() && !QApplication::activeWindow())
            owner->activateWindow();
        return result;
    }
    // A modeless form frees itself when closed, so the caller must not delete it or keep a plain
    // pointer to it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(false);
    form->show();
    return 0;
}

void TTDXPopupService::ShowPopupCorrect(QWidget* control)
{
    auto* form = new TfrmPopupCorrect(control);
    if (control) {
        // Centred on the part of the control the student sees.
        const QRect seen = ui::shownPart(*control);
        // For example, a seen part 100 x 40 at (10, 20) and a form 60 x 30 give (10 + 20, 20 + 5)
        // = (30, 25), which is then kept on the available screen together with the window frame.
        const QPoint at(seen.x() + (seen.width() - form->width()) / 2, seen.y() + (seen.height() - form->height()) / 2);
        form->move(ui::keptOnScreen(at, form->size().grownBy(ui::windowFrame(form, control)),
                                    ui::UiService::current().availableGeometry(at)));
    }
    ShowPopup(form, true);
}

int TTDXPopupService::ConfirmHint(QWidget* owner, const QString& rvxml, int width, TTDXProblem* problem)
{
    auto* form = new TfrmHintConfirmation(owner, width, rvxml, problem);
    const int result = ShowPopup(form, true);
    // Any result other than OK, such as closing from the title bar or PopupResultHelp, is reported
    // as Cancel.
    return result == ui::ResultOk ? ui::ResultOk : ui::ResultCancel;
}

} // namespace rir
