#include "platform/printing/PagePicture.h"

#include "platform/Exception.h"
#include "platform/printing/SystemPaper.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace rir {

namespace {
constexpr quint32 PageMagic = 0x52504732; // "RPG2"
// Bounds of what a page file may claim (a page of 100 inches at 2400 dots per inch, drawn on
// at most as often as a page can take items).
constexpr int MaxSide = 240000;
constexpr int MaxDpi = 9600;
constexpr int MaxRecordings = 100000;
} // namespace

PagePicture::PagePicture(int width, int height, int dpiX, int dpiY)
    : m_width(width), m_height(height), m_dpiX(dpiX), m_dpiY(dpiY)
{
}

std::unique_ptr<QPainter> PagePicture::Begin(bool keepDrawing)
{
    if (!keepDrawing)
        m_recordings.clear();
    // A recording of its own: the earlier ones are neither wiped nor replayed into it.
    m_recordings.emplace_back();
    return std::make_unique<QPainter>(&m_recordings.back());
}

bool PagePicture::DrawInto(QPainter& painter, const QRectF& target) const
{
    if (m_width <= 0 || m_height <= 0)
        return true;
    const QPaintDevice* device = painter.device();
    const double dx = device ? std::max(1, device->logicalDpiX()) : 96;
    const double dy = device ? std::max(1, device->logicalDpiY()) : 96;
    painter.save();
    painter.translate(target.topLeft());
    // The replay itself scales by the device's dots per inch / 96.
    painter.scale(target.width() / m_width * 96.0 / dx, target.height() / m_height * 96.0 / dy);
    bool whole = true;
    for (const QPicture& recording : m_recordings)
        if (!recording.isNull()) {
            painter.save();
            whole = QPicture(recording).play(&painter) && whole;   // a shallow copy: play is not const
            painter.restore();
        }
    painter.restore();
    return whole;
}

bool PagePicture::Replays() const
{
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    return DrawInto(painter, QRectF(0, 0, 1, 1));
}

void PagePicture::Save(const QString& fileName) const
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    QDataStream s(&f);
    s << PageMagic << qint32(m_width) << qint32(m_height) << qint32(m_dpiX) << qint32(m_dpiY)
      << qint32(m_recordings.size());
    for (const QPicture& recording : m_recordings) {
        QByteArray bytes;
        if (!recording.isNull()) {
            QBuffer b(&bytes);
            b.open(QIODevice::WriteOnly);
            QPicture copy = recording;
            copy.save(&b);
        }
        s << bytes;
    }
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
    qint32 w = 0, h = 0, dx = 0, dy = 0, count = 0;
    s >> magic >> w >> h >> dx >> dy >> count;
    const auto notAPage = [&fileName] { return Exception(QStringLiteral("\"%1\" is not a page file.").arg(fileName)); };
    if (s.status() != QDataStream::Ok || magic != PageMagic || w <= 0 || h <= 0 || w > MaxSide || h > MaxSide ||
        dx <= 0 || dy <= 0 || dx > MaxDpi || dy > MaxDpi || count < 0 || count > MaxRecordings)
        throw notAPage();
    auto page = std::make_unique<PagePicture>(w, h, dx, dy);
    for (qint32 i = 0; i < count; ++i) {
        QByteArray bytes;
        s >> bytes;
        if (s.status() != QDataStream::Ok)
            throw notAPage();
        QPicture& recording = page->m_recordings.emplace_back();
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        if (!bytes.isEmpty() && !recording.load(&b))
            throw notAPage();
    }
    return page;
}

QPrinter& ProcessPrinter()
{
    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinter::HighResolution);
        // A printer prints on its own default paper; a PDF file on the system's.
        if (QPrinterInfo::defaultPrinter().isNull()) {
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setPageSize(QPageSize(SystemPaper()));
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
    return PrinterWritesFile(printer) && printer.outputFileName().isEmpty();
}

bool PrinterWritesFile(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat;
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

void CheckPrintTarget(const QString& fileName)
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(fileName);
    if (::stat(path.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw EFOpenError(
                QStringLiteral("The printer could not start printing: \"%1\" is not a regular file.").arg(fileName));
    } else if (errno != ENOENT) {
        throw EFOpenError(QStringLiteral("The printer could not start printing: the file \"%1\" cannot be written. %2")
                              .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

PrinterDocument::PrinterDocument(QPrinter& printer) : m_printer(printer), m_painter(std::make_unique<QPainter>())
{
    ReleasePrinter(printer);
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (!file.isEmpty()) {
        CheckPrintTarget(file);
        m_file = std::make_unique<QSaveFile>(file);
        // A folder where no file can be made beside the target: the target is written in place.
        m_file->setDirectWriteFallback(true);
        if (!m_file->open(QIODevice::WriteOnly))
            throw EFOpenError(QStringLiteral("The printer could not start printing: the file \"%1\" cannot be written. %2")
                                  .arg(file, m_file->errorString()));
        m_pdf = std::make_unique<QPdfWriter>(m_file.get());
        m_pdf->setResolution(printer.resolution());
        m_pdf->setCreator(printer.creator());
        m_pdf->setTitle(printer.docName());
        m_pdf->setPdfVersion(printer.pdfVersion());
        QPageLayout layout = printer.pageLayout();
        if (printer.fullPage()) {
            layout.setMode(QPageLayout::FullPageMode);
            layout.setMargins(QMarginsF());
        }
        m_pdf->setPageLayout(layout);
        if (!m_painter->begin(m_pdf.get()))
            throw EFOpenError(QStringLiteral("The printer could not start printing: the file \"%1\" cannot be written.")
                                  .arg(file));
        // Pictures of controls keep every pixel: no lossy compression.
        m_painter->setRenderHint(QPainter::LosslessImageRendering);
        return;
    }
    if (!m_painter->begin(&printer)) {
        ReleasePrinter(printer);
        throw Exception(QStringLiteral("The printer could not start printing."));
    }
    m_painter->setRenderHint(QPainter::LosslessImageRendering);
}

PrinterDocument::~PrinterDocument()
{
    if (m_painter->isActive())
        m_painter->end();
    // Not finished: a file being written is thrown away, the target stays as it was.
    if (m_file && m_file->isOpen())
        m_file->cancelWriting();
    m_painter.reset();
    m_pdf.reset();
    m_file.reset();
    ReleasePrinter(m_printer);
}

bool PrinterDocument::NewPage()
{
    return m_pdf ? m_pdf->newPage() : m_printer.newPage();
}

void PrinterDocument::Finish()
{
    const bool ended = !m_painter->isActive() || m_painter->end();
    if (!m_file) {
        if (!ended)
            throw Exception(QStringLiteral("The printer could not finish printing."));
        return;
    }
    const QString file = m_file->fileName();
    const auto fail = [&] {
        const QString why = m_file->errorString();
        m_file->cancelWriting();
        throw EFOpenError(QStringLiteral("The file \"%1\" could not be written. %2").arg(file, why));
    };
    // Every write of the document, the last ones kept in the file's buffer included, and the
    // closing of the file are checked (committing alone lets an error of the buffer pass).
    if (!ended || !m_file->flush() || m_file->error() != QFileDevice::NoError)
        fail();
    if (!m_file->commit())
        fail();
}

} // namespace rir
