/*
 * Shows a print preview in a dialog: a row of controls (printer, zoom, Previous, Next, Print)
 * above a scroll area that holds one label showing a drawn page. SetPrinter hands over a
 * TTDXPrinter, and every control ends in ShowPage. ShowPage clamps the page index, takes its scale
 * from the zoom or from a fit to the viewport, draws the page into a QImage and sets the Previous
 * and Next buttons. Changing the printer, or printing to a file with a different page layout,
 * calls Prepare on the printer before ShowPage draws again. Button slots are wrapped in guarded,
 * and event() passes every event through deliverGuarded.
 */
#include "host/FormPrintPreview.h"
#include "platform/LogCaught.h"

#include "platform/Exception.h"
#include "host/RIRPrinter.h"
#include "platform/printing/PagePicture.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/UiService.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace rir {

namespace {
// One value per zoom item, in the same order as the combo's entries. The last value, 0.0, stands
// for "Fit to Screen": ShowPage reads any m_zoom that is not above 0 as "fit the page to the
// viewport" and calls FitScale instead.
const double ZoomValues[] = {1.0, 0.75, 0.5, 0.25, 0.0};
} // namespace

TfrmPrintPreview::TfrmPrintPreview(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(709, 581);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(41);
    Button1 = new QPushButton(QStringLiteral("Select Printer..."), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    lblSelectPrinter = new QLabel(QStringLiteral("Current Printer"), panel);
    lblSelectPrinter->setObjectName(QStringLiteral("lblSelectPrinter"));
    auto* zoomLabel = new QLabel(QStringLiteral("Zoom"), panel);
    zoomLabel->setObjectName(QStringLiteral("Label1"));
    cbxZoom = new QComboBox(panel);
    cbxZoom->setObjectName(QStringLiteral("cbxZoom"));
    cbxZoom->addItems({QStringLiteral("100%"), QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%"),
                       QStringLiteral("Fit to Screen")});
    cbxZoom->setCurrentIndex(0);
    btnPrevious = new QPushButton(QStringLiteral("Previous"), panel);
    btnPrevious->setObjectName(QStringLiteral("btnPrevious"));
    btnNext = new QPushButton(QStringLiteral("Next"), panel);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnPrint = new QPushButton(QStringLiteral("Print"), panel);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(Button1);
    row->addWidget(lblSelectPrinter, 1);
    row->addWidget(zoomLabel);
    row->addWidget(cbxZoom);
    row->addSpacing(12);
    row->addWidget(btnPrevious);
    row->addWidget(btnNext);
    row->addWidget(btnPrint);

    // The label is not resized by the area (setWidgetResizable false below). ShowPage sizes it to
    // the bitmap, so a page larger than the viewport scrolls instead of being squeezed.
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ui::useScrollBars(ScrollBox1);
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    imgPreview = new QLabel;
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->move(-1, -1);
    ScrollBox1->setWidget(imgPreview);
    ScrollBox1->setWidgetResizable(false);
    // The filter lets eventFilter see the scroll area's resizes, so a fit-to-screen page is drawn
    // again for the new viewport size.
    ScrollBox1->installEventFilter(this);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(panel);
    box->addWidget(ScrollBox1, 1);

    // Until SetPrinter is called, the label names the process printer.
    lblSelectPrinter->setText(ProcessPrinterName());
    cbxZoom->setFocus();

    // Each shows or prints pages of the problem: what that starts ends at its door.
    connect(btnPrevious, &QPushButton::clicked, this,
            guarded("The preview's Previous button", [this] { btnPreviousClick(); }));
    connect(btnNext, &QPushButton::clicked, this, guarded("The preview's Next button", [this] { btnNextClick(); }));
    connect(cbxZoom, &QComboBox::currentIndexChanged, this, guarded("The preview's zoom", [this] { cbxZoomChange(); }));
    connect(Button1, &QPushButton::clicked, this, guarded("The preview's printer button", [this] { Button1Click(); }));
    connect(btnPrint, &QPushButton::clicked, this, guarded("The preview's Print button", [this] { btnPrintClick(); }));
}

// A null printer is stored as given. ShowPage then counts 0 pages, draws nothing and disables both
// Next (0 < -1 is false) and Previous.
void TfrmPrintPreview::SetPrinter(TTDXPrinter* printer)
{
    m_printer = printer;
    if (printer && printer->Printer())
        lblSelectPrinter->setText(printer->Printer() == &ProcessPrinter() ? ProcessPrinterName()
                                                                          : printer->Printer()->printerName());
    ShowPage();
}

void TfrmPrintPreview::ShowPage()
{
    // Answer pages follow the problem pages in one index range. For example, 3 pages and 2 answer
    // pages give indices 0 to 4.
    const int total = m_printer ? m_printer->PageCount() + m_printer->AnswerPageCount() : 0;
    // Nothing is drawn when there are no problem pages, and the label keeps whatever it showed
    // before.
    if (m_printer && m_printer->PageCount() > 0) {
        // Pulls the index back into range after Previous or Next moves past an end, or after
        // Prepare leaves fewer pages. total is at least 1 here, so the bounds are ordered.
        m_pageIndex = std::clamp(m_pageIndex, 0, total - 1);
        // The viewport less 5 pixels each way is what FitScale has to fit. m_lastScale keeps
        // whichever scale was used, for LastScale().
        m_lastScale = m_zoom > 0 ? m_zoom
                                 : m_printer->FitScale(ScrollBox1->viewport()->width() - 5,
                                                       ScrollBox1->viewport()->height() - 5);
        QImage bitmap;
        // A failed draw is reported over the dialog. The bitmap stays null, so the old pixmap is
        // kept.
        try {
            m_printer->DrawPageToBitmap(bitmap, m_pageIndex, m_lastScale);
        } catch (const std::exception& e) {
            ui::UiService::current().showError(exceptionText(e), this);
        }
        if (!bitmap.isNull()) {
            imgPreview->setPixmap(QPixmap::fromImage(bitmap));
            imgPreview->resize(bitmap.size());
        }
    }
    // With 5 pages, index 4 disables Next and index 0 disables Previous.
    btnNext->setEnabled(m_pageIndex < total - 1);
    btnPrevious->setEnabled(m_pageIndex > 0);
}

void TfrmPrintPreview::btnPreviousClick()
{
    --m_pageIndex;
    ShowPage();
}

void TfrmPrintPreview::btnNextClick()
{
    ++m_pageIndex;
    ShowPage();
}

void TfrmPrintPreview::cbxZoomChange()
{
    const int i = cbxZoom->currentIndex();
    // currentIndex is -1 when the combo is empty. m_zoom is then left unchanged, but the page is
    // still drawn again.
    if (i >= 0 && i < 5)
        m_zoom = ZoomValues[i];
    ShowPage();
}

bool TfrmPrintPreview::eventFilter(QObject* watched, QEvent* e)
{
    // Only resizes of the scroll area count, and only once there is a printer. The redraw goes
    // through guardedStep, as the button slots go through guarded.
    if (watched == ScrollBox1 && e->type() == QEvent::Resize && m_printer)
        guardedStep("The preview's new size", [this] { ShowPage(); });
    return QDialog::eventFilter(watched, e);
}

void TfrmPrintPreview::Button1Click()
{
    if (!m_printer)
        return;
    QPrinter& printer = *m_printer->Printer();
    ReleasePrinter(printer);
    bool confirmed = false;
    // A caller-supplied setup callback replaces the platform's QPrintDialog. If the choice is
    // cancelled, the label and the pages stay as they were.
    if (OnPrinterSetup) {
        confirmed = OnPrinterSetup(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        confirmed = ui::UiService::current().execDialog(dialog) == QDialog::Accepted;
    }
    if (!confirmed)
        return;
    lblSelectPrinter->setText(&printer == &ProcessPrinter() ? ProcessPrinterName() : printer.printerName());
    // The pages are built again for the newly chosen printer. If that fails, the error is shown
    // and ShowPage still runs on whatever pages remain.
    try {
        m_printer->Prepare();
    } catch (const std::exception& e) {
        ui::UiService::current().showError(exceptionText(e), this);
    }
    ShowPage();
}

void TfrmPrintPreview::btnPrintClick()
{
    if (!m_printer)
        return;
    try {
        QPrinter& printer = *m_printer->Printer();
        // Printing to a file asks for the file every time (through the print dialog), so
        // that the file of an earlier print is not replaced unasked.
        if (PrinterWritesFile(printer)) {
            // Layout and resolution are captured before the dialog so that a change made in it can
            // be detected afterwards.
            const QPageLayout layout = printer.pageLayout();
            const int resolution = printer.resolution();
            // The dialog is the preview's own: it shows on top of the preview, which stays on
            // top of the windows under it.
            if (!m_printer->ConfirmPrintDialog(this))
                return; // no file to print to was chosen: the preview stays
            // Pages of other paper are made again for it.
            if (!printer.pageLayout().isEquivalentTo(layout) || printer.resolution() != resolution) {
                m_printer->Prepare();
                ShowPage();
            }
        }
        // The preview closes with Accepted only when Print succeeds. A false result or an
        // exception leaves it open.
        if (!m_printer->Print(this))
            return;
    } catch (const std::exception& e) {
        ui::UiService::current().showError(exceptionText(e), this);
        return;
    }
    done(QDialog::Accepted);
}

bool TfrmPrintPreview::event(QEvent* e)
{
    // Every event reaching the dialog is delivered through deliverGuarded, wrapping the base
    // QDialog handling.
    return deliverGuarded(*this, *e, [&] { return QDialog::event(e); });
}

} // namespace rir
