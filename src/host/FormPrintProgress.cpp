#include "host/FormPrintProgress.h"

#include "host/NavigationList.h"
#include "platform/ui/UiService.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace rir {

TfrmPrintLoadProgress::TfrmPrintLoadProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmPrintLoadProgress"));
    setWindowTitle(QStringLiteral("Building Printout"));
    Label1 = new QLabel(QStringLiteral("Loading question data.  Please Wait."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    lblNumber = new QLabel(QStringLiteral("1 of 20"), this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    lblNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    barProgress = new QProgressBar(this);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setRange(0, 100);
    barProgress->setTextVisible(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The counter has room for the largest assignment's ("5000 of 5000").
    layOut(QStringLiteral("%1 of %1").arg(TNavigationListReader::MaxItems));
    const QRect desk = ui::UiService::current().availableGeometry();
    if (desk.isValid())
        move(desk.center() - QPoint(width() / 2, height() / 2));
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmPrintLoadProgress::layOut(const QString& widestCount)
{
    // The words and the counter stand side by side in one line, each as wide as its text in
    // the window's font, never over one another; the window grows past its 312 x 104 when the
    // font needs it.
    const int margin = 12, gap = 12;
    const int words = Label1->fontMetrics().horizontalAdvance(Label1->text()) + 2;
    const int count = std::max(lblNumber->fontMetrics().horizontalAdvance(widestCount) + 2, 68);
    const int line = std::max({Label1->sizeHint().height(), lblNumber->sizeHint().height(), 18});
    const int inner = std::max(288, words + gap + count);
    setFixedSize(inner + 2 * margin, std::max(104, 10 + line + 8 + 18 + 12 + 25 + 13));
    Label1->setGeometry(margin, 10, inner - gap - count, line);
    lblNumber->setGeometry(margin + inner - count, 10, count, line);
    barProgress->setGeometry(margin, 10 + line + 8, inner, 18);
    btnCancel->setGeometry((width() - 75) / 2, barProgress->geometry().bottom() + 13, 75, 25);
}

void TfrmPrintLoadProgress::SetProgress(int current, int total)
{
    const QString count = QStringLiteral("%1 of %2").arg(current).arg(total);
    if (lblNumber->fontMetrics().horizontalAdvance(count) + 2 > lblNumber->width())
        layOut(count);
    lblNumber->setText(count);
    barProgress->setMaximum(std::max(total, 0));
    barProgress->setValue(std::clamp(current, 0, std::max(total, 0)));
    // The caller loads items in a loop without returning to the event loop.
    lblNumber->repaint();
    barProgress->repaint();
}

} // namespace rir
