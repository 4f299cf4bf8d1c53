/*
 * Builds the dialog shown once the last try to post has failed, from the shared serverdialog
 * pieces, with a single Close button that ends it with Cancel.
 */
#include "problem/DialogServerRetryFinal.h"

#include "platform/ui/UiService.h"
#include "problem/DialogServerRetry.h"

#include <QPushButton>

namespace rir {

TdlgServerRetryFinal::TdlgServerRetryFinal(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgServerRetryFinal"));
    // A larger frame than the retry dialog's 375 by 134, to hold the ten lines of instructions.
    serverdialog::setUp(*this, 450, 223);
    Label1 = serverdialog::addText(
        *this, QRect(8, 8, 433, 169), QRect(16, 16, 417, 153),
        {QStringLiteral("CLOSE ASSIGNMENT"), QString(),
         QStringLiteral("Because of connection problems, your answers for this question are not being saved. Please "
                        "report this error to your instructor."),
         QString(), QStringLiteral("To continue, you need to close your assignment and log in again. To do so:"), QString(),
         QStringLiteral("  -  Close all your browser windows."),
         QStringLiteral("  -  Check that you can access the Internet and log in again."),
         QStringLiteral("  -  If you still cannot access the assignment, restart your machine and try again later."),
         QString()},
        &Bevel1);
    btnClose = serverdialog::addButton(*this, QStringLiteral("Close"), QRect(175, 188, 75, 25), ui::ResultCancel);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // The only way on: Enter takes it, as does Escape.
    btnClose->setDefault(true);
    btnClose->setFocus();
}

void TdlgServerRetryFinal::reject()
{
    // Escape and the window's close box end it as Close does, so every way out gives Cancel.
    done(ui::ResultCancel);
}

} // namespace rir
