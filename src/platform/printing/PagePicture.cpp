#include "platform/printing/PagePicture.h"

#include "platform/Exception.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace rir {

namespace {
constexpr quint32 PageMagic = 0x52504731; // "RPG1"
// Bounds of what a page file may claim (a page of 100 inches at 2400 dots per inch).
constexpr int MaxSide = 240000;
constexpr int MaxDpi = 9600;
} // namespace

PagePicture::PagePicture(int width, int height, int dpiX, int dpiY)
    : m_width(width), m_height(height), m_dpiX(dpiX), m_dpiY(dpiY)
{
}

std::unique_ptr<QPainter> PagePicture::Begin(bool keepDrawing)
{
    const QPicture earlier = m_picture; // painting on the picture wipes it
    m_picture = QPicture();
    auto painter = std::make_unique<QPainter>(&m_picture);
    if (keepDrawing && !earlier.isNull())
        painter->drawPicture(0, 0, earlier);
    return painter;
}

void PagePicture::DrawInto(QPainter& painter, const QRectF& target) const
{
    if (m_width <= 0 || m_height <= 0)
        return;
    const QPaintDevice* device = painter.device();
    const double dx = device ? std::max(1, device->logicalDpiX()) : 96;
    const double dy = device ? std::max(1, device->logicalDpiY()) : 96;
    painter.save();
    painter.translate(target.topLeft());
    // The replay itself scales by the device's dots per inch / 96.
    painter.scale(target.width() / m_width * 96.0 / dx, target.height() / m_height * 96.0 / dy);
    painter.drawPicture(0, 0, m_picture);
    painter.restore();
}

void PagePicture::Save(const QString& fileName) const
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    QDataStream s(&f);
    s << PageMagic << qint32(m_width) << qint32(m_height) << qint32(m_dpiX) << qint32(m_dpiY);
    QByteArray bytes;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        QPicture copy = m_picture;
        copy.save(&b);
    }
    s << bytes;
    if (s.status() != QDataStream::Ok || !f.flush())
        throw EFOpenError(QStringLiteral("Cannot write file \"%1\".").arg(fileName));
}

std::unique_ptr<PagePicture> PagePicture::Load(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    QDataStream s(&f);
    quint32 magic = 0;
    qint32 w = 0, h = 0, dx = 0, dy = 0;
    QByteArray bytes;
    s >> magic >> w >> h >> dx >> dy >> bytes;
    if (s.status() != QDataStream::Ok || magic != PageMagic || w <= 0 || h <= 0 || w > MaxSide || h > MaxSide ||
        dx <= 0 || dy <= 0 || dx > MaxDpi || dy > MaxDpi)
        throw Exception(QStringLiteral("\"%1\" is not a page file.").arg(fileName));
    auto page = std::make_unique<PagePicture>(w, h, dx, dy);
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    if (!bytes.isEmpty() && !page->m_picture.load(&b))
        throw Exception(QStringLiteral("\"%1\" is not a page file.").arg(fileName));
    return page;
}

QPrinter& ProcessPrinter()
{
    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinter::HighResolution);
        if (QPrinterInfo::defaultPrinter().isNull()) {
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setPageSize(QPageSize(QPageSize::Letter));
        }
        p->setFullPage(true);
        return p;
    }();
    return *printer;
}

QString ProcessPrinterName()
{
    QPrinter& p = ProcessPrinter();
    if (p.outputFormat() == QPrinter::PdfFormat || p.printerName().isEmpty())
        return QStringLiteral("PDF");
    return p.printerName();
}

} // namespace rir

namespace rir {

void SetProcessPrinterLandscape(bool landscape)
{
    QPrinter& printer = ProcessPrinter();
    ReleasePrinter(printer);
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool PrinterNeedsFileName(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
}

void ReleasePrinter(QPrinter& printer)
{
    if (printer.printerState() != QPrinter::Active)
        return;
    QPaintEngine* engine = printer.paintEngine();
    // Nothing paints on it: the job was begun by a start that failed.
    if (engine && !engine->isActive())
        engine->end();
}

PrinterDocument::PrinterDocument(QPrinter& printer) : m_printer(printer), m_painter(std::make_unique<QPainter>())
{
    ReleasePrinter(printer);
    if (!m_painter->begin(&printer)) {
        ReleasePrinter(printer);
        const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
        if (file.isEmpty())
            throw Exception(QStringLiteral("The printer could not start printing."));
        throw Exception(QStringLiteral("The printer could not start printing: the file \"%1\" cannot be written.")
                            .arg(file));
    }
}

PrinterDocument::~PrinterDocument()
{
    if (m_painter->isActive())
        m_painter->end();
    ReleasePrinter(m_printer);
}

bool PrinterDocument::NewPage()
{
    return m_printer.newPage();
}

} // namespace rir
