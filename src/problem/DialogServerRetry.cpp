/*
 * Builds the dialog asked after a failed post and runs the retry loop around it. The serverdialog
 * helpers give both server dialogs one frame: setUp fixes size, flags and font and centres the
 * window, addText adds the bevel and its label, and addButton adds a button that ends the dialog
 * with its result. PostWithServerRetry alternates post() with this dialog, and shows the final
 * dialog only when the tries run out.
 */
#include "problem/DialogServerRetry.h"

#include "platform/ui/UiService.h"
#include "problem/DialogServerRetryFinal.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace rir {

namespace serverdialog {

void setUp(QDialog& dialog, int clientWidth, int clientHeight)
{
    dialog.setWindowTitle(QStringLiteral("Communication Error."));
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setModal(true);
    // The dialog font of the program's windows, so that the texts fit their fixed frames.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    dialog.setFont(font);
    dialog.setFixedSize(clientWidth, clientHeight);
    // Centred in the screen the user-interface service reports: on a 1920 by 1080 screen at 0,0, a
    // 375 by 134 dialog goes to 772, 473.
    const QRect screen = ui::UiService::current().screenGeometry();
    dialog.move(screen.left() + (screen.width() - clientWidth) / 2, screen.top() + (screen.height() - clientHeight) / 2);
}

QLabel* addText(QDialog& dialog, QRect bevel, QRect label, const QStringList& lines, QFrame** bevelOut)
{
    auto* frame = new QFrame(&dialog);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(bevel);
    if (bevelOut)
        *bevelOut = frame;
    // Each empty string of the list becomes a blank line between paragraphs.
    auto* text = new QLabel(lines.join(QStringLiteral("\r\n")), &dialog);
    text->setObjectName(QStringLiteral("Label1"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setGeometry(label);
    return text;
}

QPushButton* addButton(QDialog& dialog, const QString& caption, QRect bounds, int result)
{
    auto* button = new QPushButton(caption, &dialog);
    button->setGeometry(bounds);
    // Without auto-default a focused button does not take over Enter, so Enter stays with the
    // button marked default.
    button->setAutoDefault(false);
    // What the button chooses, for whoever reads the dialog's result back to a caption.
    button->setProperty("dialogResult", result);
    // The dialog is the connection's context, so the connection ends with it.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result); });
    return button;
}

} // namespace serverdialog

TdlgServerRetry::TdlgServerRetry(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgServerRetry"));
    serverdialog::setUp(*this, 375, 134);
    Label1 = serverdialog::addText(
        *this, QRect(8, 8, 361, 81), QRect(16, 16, 345, 65),
        {QStringLiteral("IMPORTANT!  Unable to contact the server.   Your answers to this question are not being saved."),
         QString(), QStringLiteral("Please check your Internet connection and then click Retry to try again."), QString()},
        &Bevel1);
    btnTryLater = serverdialog::addButton(*this, QStringLiteral("Try Later"), QRect(95, 100, 75, 25), ui::ResultCancel);
    btnTryLater->setObjectName(QStringLiteral("btnTryLater"));
    btnRetry = serverdialog::addButton(*this, QStringLiteral("Retry"), QRect(199, 100, 75, 25), ui::ResultRetry);
    btnRetry->setObjectName(QStringLiteral("btnRetry"));
    btnRetry->setDefault(true);
    btnRetry->setFocus();
}

void TdlgServerRetry::reject()
{
    // Escape and the window's close box both call reject, so both retry, as the Retry button does.
    done(ui::ResultRetry);
}

bool PostWithServerRetry(const std::function<bool()>& post, int maxTries, QWidget* parent)
{
    // Zero or a negative count still gives one try. With 3, the student is asked twice, after the
    // first and second failed tries, and the third failure goes to the final dialog.
    const int tries = std::max(1, maxTries);
    for (int attempt = 1;; ++attempt) {
        if (post())
            return true;
        if (attempt >= tries)
            break;
        TdlgServerRetry ask(parent);
        // Any result but Retry, including Try Later's Cancel, gives up without the final dialog.
        if (ui::UiService::current().execDialog(ask) != ui::ResultRetry)
            return false;
    }
    TdlgServerRetryFinal last(parent);
    ui::UiService::current().execDialog(last);
    return false;
}

} // namespace rir
