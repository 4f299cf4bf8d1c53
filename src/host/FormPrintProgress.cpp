#include "host/FormPrintProgress.h"

#include "platform/ui/UiService.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace rir {

TfrmPrintLoadProgress::TfrmPrintLoadProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmPrintLoadProgress"));
    setWindowTitle(QStringLiteral("Building Printout"));
    setFixedSize(312, 104);
    const QRect desk = ui::UiService::current().availableGeometry();
    if (desk.isValid())
        move(desk.center() - QPoint(156, 52));
    Label1 = new QLabel(QStringLiteral("Loading question data.  Please Wait."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 10, 220, 18);
    lblNumber = new QLabel(QStringLiteral("1 of 20"), this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    lblNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNumber->setGeometry(232, 10, 68, 18);
    barProgress = new QProgressBar(this);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setRange(0, 100);
    barProgress->setTextVisible(false);
    barProgress->setGeometry(12, 36, 288, 18);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(118, 66, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmPrintLoadProgress::SetProgress(int current, int total)
{
    lblNumber->setText(QStringLiteral("%1 of %2").arg(current).arg(total));
    barProgress->setMaximum(std::max(total, 0));
    barProgress->setValue(std::clamp(current, 0, std::max(total, 0)));
    // The caller loads items in a loop without returning to the event loop.
    lblNumber->repaint();
    barProgress->repaint();
}

} // namespace rir
