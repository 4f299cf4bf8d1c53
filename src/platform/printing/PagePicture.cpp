#include "platform/printing/PagePicture.h"

#include "platform/Exception.h"
#include "platform/LocalFiles.h"
#include "platform/printing/SystemPaper.h"

#include <QBuffer>
#include <QCache>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include <zlib.h>

namespace rir {

namespace {
constexpr quint32 PageMagic = 0x52504732; // "RPG2"
// Bounds of what a page file may claim (a page of 100 inches at 2400 dots per inch, drawn on
// at most as often as a page can take items).
constexpr int MaxSide = 240000;
constexpr int MaxDpi = 9600;
constexpr int MaxRecordings = 100000;
// An image a page keeps: its file's mark, and the most pixels it may claim.
constexpr quint32 ImageMagic = 0x52494D31; // "RIM1"
constexpr int MaxImageSide = 32768;
constexpr qint64 MaxImagePixels = 64'000'000;

// The pages whose last recording is being drawn on.
std::vector<PagePicture*>& pagesBeingDrawn()
{
    static thread_local std::vector<PagePicture*> pages;
    return pages;
}

// The images of page files read back lately, by the path of their file: the pages of one print
// that show the same image share it, and the printer's file holds it once. Up to 256 MB.
QCache<QString, QImage>& imagesOfPageFiles()
{
    static thread_local QCache<QString, QImage> images(256);
    return images;
}

// The image files written for the page files of a print, and the image files each page file
// names (in the order of its images).
QSet<QString>& imageFilesWritten()
{
    static thread_local QSet<QString> written;
    return written;
}

QHash<QString, QStringList>& imageFilesOfPages()
{
    static thread_local QHash<QString, QStringList> pages;
    return pages;
}

int megabytes(const QImage& image) { return int(std::max<qint64>(1, image.sizeInBytes() >> 20)); }

// The images unpacked lately, by the serial of what was packed: up to 64 MB.
QCache<quint64, QImage>& unpackedImages()
{
    static thread_local QCache<quint64, QImage> images(64);
    return images;
}

QString keptImagePath(const QString& pageFile, qint64 key)
{
    return QFileInfo(pageFile).dir().filePath(QStringLiteral("image-%1.bin").arg(key));
}

// Writes the image's pixels to its file, once for a folder. The page that showed it holds the
// image no longer once it is written: a page read back reads it again.
void saveKeptImage(const QString& path, const QImage& image)
{
    if (imageFilesWritten().contains(path) && QFile::exists(path))
        return;
    const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    QDataStream s(&f);
    s << ImageMagic << qint32(pixels.width()) << qint32(pixels.height());
    const qint64 line = qint64(pixels.width()) * 4;
    for (int y = 0; y < pixels.height() && s.status() == QDataStream::Ok; ++y)
        if (f.write(reinterpret_cast<const char*>(pixels.constScanLine(y)), line) != line)
            s.setStatus(QDataStream::WriteFailed);
    if (s.status() != QDataStream::Ok || !f.flush())
        throw EFOpenError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, files::writeFailure(f, errno)));
    imageFilesWritten().insert(path);
}

// The image of a page file, shared with every page read back while it is held; null when its
// file is missing or is not an image of a page.
QImage loadKeptImage(const QString& path)
{
    if (const QImage* held = imagesOfPageFiles().object(path))
        return *held;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QDataStream s(&f);
    quint32 magic = 0;
    qint32 w = 0, h = 0;
    s >> magic >> w >> h;
    if (s.status() != QDataStream::Ok || magic != ImageMagic || w <= 0 || h <= 0 || w > MaxImageSide ||
        h > MaxImageSide || qint64(w) * h > MaxImagePixels || f.size() - f.pos() != qint64(w) * h * 4)
        return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    for (int y = 0; y < h; ++y)
        if (f.read(reinterpret_cast<char*>(image.scanLine(y)), qint64(w) * 4) != qint64(w) * 4)
            return {};
    imagesOfPageFiles().insert(path, new QImage(image), megabytes(image));
    return image;
}

// A clip outline as its elements (kind, x, y). Read back, the count is held to what the rest
// of the file can hold, and a kind or point that is none refuses the page.
void writeOutline(QDataStream& s, const QPainterPath& path)
{
    s << qint32(path.elementCount());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        s << qint32(e.type) << double(e.x) << double(e.y);
    }
}

bool readOutline(QDataStream& s, qint64 bytesLeft, QPainterPath& path)
{
    constexpr qint64 ElementBytes = 4 + 8 + 8;
    qint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok || count < 0 || count > bytesLeft / ElementBytes)
        return false;
    path = QPainterPath();
    for (qint32 i = 0; i < count; ++i) {
        qint32 type = 0;
        double x = 0, y = 0;
        s >> type >> x >> y;
        if (s.status() != QDataStream::Ok || !std::isfinite(x) || !std::isfinite(y))
            return false;
        if (type == QPainterPath::MoveToElement) {
            path.moveTo(x, y);
        } else if (type == QPainterPath::LineToElement) {
            path.lineTo(x, y);
        } else if (type == QPainterPath::CurveToElement && i + 2 < count) {
            qint32 t1 = 0, t2 = 0;
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            s >> t1 >> x1 >> y1 >> t2 >> x2 >> y2;
            if (s.status() != QDataStream::Ok || t1 != QPainterPath::CurveToDataElement ||
                t2 != QPainterPath::CurveToDataElement || !std::isfinite(x1) || !std::isfinite(y1) ||
                !std::isfinite(x2) || !std::isfinite(y2))
                return false;
            path.cubicTo(x, y, x1, y1, x2, y2);
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

PagePicture::PagePicture(int width, int height, int dpiX, int dpiY)
    : m_width(width), m_height(height), m_dpiX(dpiX), m_dpiY(dpiY)
{
}

PagePicture::~PagePicture()
{
    auto& pages = pagesBeingDrawn();
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
}

std::unique_ptr<QPainter> PagePicture::Begin(bool keepDrawing)
{
    if (!keepDrawing) {
        m_recordings.clear();
        m_images.clear();
    }
    // A recording of its own: the earlier ones are neither wiped nor replayed into it.
    m_recordings.emplace_back();
    auto& pages = pagesBeingDrawn();
    if (std::find(pages.begin(), pages.end(), this) == pages.end())
        pages.push_back(this);
    return std::make_unique<QPainter>(&m_recordings.back());
}

void PagePicture::DrawKeptImage(QPainter& painter, const QRectF& target, const QImage& image)
{
    for (PagePicture* page : pagesBeingDrawn())
        if (!page->m_recordings.empty() && painter.device() == &page->m_recordings.back()) {
            KeptImage kept;
            kept.recording = page->m_recordings.size() - 1;
            kept.transform = painter.combinedTransform();
            kept.target = target;
            kept.clipped = painter.hasClipping();
            if (kept.clipped)
                kept.clip = kept.transform.map(painter.clipPath());
            kept.image = image;
            page->m_images.push_back(std::move(kept));
            return;
        }
    painter.drawImage(target, image);
}

struct PagePicture::PackedImage {
    QByteArray bytes;   // the image's bits, deflated
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    qsizetype bytesPerLine = 0;
    quint64 serial = 0;
};

QImage PagePicture::ImageOf(const KeptImage& kept)
{
    if (!kept.packed)
        return kept.image;
    const PackedImage& packed = *kept.packed;
    if (const QImage* held = unpackedImages().object(packed.serial))
        return *held;
    QImage image(packed.size, packed.format);
    if (image.isNull() || image.bytesPerLine() != packed.bytesPerLine)
        return {};
    uLongf length = uLongf(image.sizeInBytes());
    if (uncompress(image.bits(), &length, reinterpret_cast<const Bytef*>(packed.bytes.constData()),
                   uLong(packed.bytes.size())) != Z_OK ||
        qsizetype(length) != image.sizeInBytes())
        return {};
    unpackedImages().insert(packed.serial, new QImage(image), megabytes(image));
    return image;
}

void PagePicture::PackImages(QHash<qint64, std::shared_ptr<const PackedImage>>& packed, qint64 minBytes)
{
    static quint64 serials = 0;
    for (KeptImage& kept : m_images) {
        if (kept.packed || kept.image.sizeInBytes() < minBytes)
            continue;
        const qint64 key = kept.image.cacheKey();
        std::shared_ptr<const PackedImage>& known = packed[key];
        if (!known) {
            auto made = std::make_shared<PackedImage>();
            uLongf length = compressBound(uLong(kept.image.sizeInBytes()));
            made->bytes.resize(qsizetype(length));
            if (compress2(reinterpret_cast<Bytef*>(made->bytes.data()), &length, kept.image.constBits(),
                          uLong(kept.image.sizeInBytes()), 1) != Z_OK ||
                qint64(length) > kept.image.sizeInBytes() / 2) {
                packed.remove(key);
                continue;
            }
            made->bytes.resize(qsizetype(length));
            made->bytes.squeeze();
            made->size = kept.image.size();
            made->format = kept.image.format();
            made->bytesPerLine = kept.image.bytesPerLine();
            made->serial = ++serials;
            known = std::move(made);
        }
        kept.packed = known;
        kept.image = QImage();
    }
}

void PagePicture::ForgetKeptImages()
{
    unpackedImages().clear();
    imagesOfPageFiles().clear();
    imageFilesWritten().clear();
    imageFilesOfPages().clear();
}

QStringList PagePicture::KeptImageFiles(const QString& pageFile)
{
    return imageFilesOfPages().value(pageFile);
}

void PagePicture::ForgetKeptImage(const QString& imageFile)
{
    imagesOfPageFiles().remove(imageFile);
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
    // The replay scales by dots per inch / 96 as a recording's replay does.
    const QTransform page = QTransform::fromScale(dx / 96.0, dy / 96.0) * painter.transform();
    for (size_t i = 0; i < m_recordings.size(); ++i) {
        if (!m_recordings[i].isNull()) {
            painter.save();
            whole = QPicture(m_recordings[i]).play(&painter) && whole;   // a shallow copy: play is not const
            painter.restore();
        }
        for (const KeptImage& kept : m_images)
            if (kept.recording == i) {
                painter.save();
                painter.setTransform(page);
                if (kept.clipped)
                    painter.setClipPath(kept.clip, Qt::IntersectClip);
                painter.setTransform(kept.transform * page);
                // Stretched pixel by pixel whatever the painter smooths: a kept picture is made
                // at the page's resolution, and smoothing would only blur its edges.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                const QImage image = ImageOf(kept);
                if (image.isNull())
                    whole = false;
                else
                    painter.drawImage(kept.target, image);
                painter.restore();
            }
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
    s << qint32(m_images.size());
    QStringList imageFiles;
    for (const KeptImage& kept : m_images) {
        const QImage image = ImageOf(kept);
        const qint64 key = image.cacheKey();
        imageFiles << keptImagePath(fileName, key);
        saveKeptImage(imageFiles.back(), image);
        s << quint64(kept.recording) << kept.transform << kept.target << kept.clipped;
        writeOutline(s, kept.clip);
        s << key;
    }
    if (s.status() != QDataStream::Ok || !f.flush())
        throw EFOpenError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, files::writeFailure(f, errno)));
    imageFilesOfPages().insert(fileName, imageFiles);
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
    qint32 images = 0;
    s >> images;
    if (s.status() != QDataStream::Ok || images < 0 || images > MaxRecordings)
        throw notAPage();
    for (qint32 i = 0; i < images; ++i) {
        KeptImage kept;
        quint64 recording = 0;
        qint64 key = 0;
        s >> recording >> kept.transform >> kept.target >> kept.clipped;
        if (s.status() != QDataStream::Ok || !readOutline(s, f.size() - f.pos(), kept.clip))
            throw notAPage();
        s >> key;
        if (s.status() != QDataStream::Ok || recording >= quint64(count) || !kept.transform.isInvertible())
            throw notAPage();
        kept.recording = size_t(recording);
        kept.image = loadKeptImage(keptImagePath(fileName, key));
        if (kept.image.isNull())
            throw Exception(QStringLiteral("A picture of the page \"%1\" could not be read back.").arg(fileName));
        page->m_images.push_back(std::move(kept));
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
        m_fileName = file;
        m_file = std::make_unique<files::WholeFileWriter>(file);
        if (const QString why = m_file->Open(); !why.isEmpty())
            throw EFOpenError(QStringLiteral("The printer could not start printing: the file \"%1\" cannot be written. %2")
                                  .arg(file, why));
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
            throw EFOpenError(QStringLiteral("The printer could not start printing: the file \"%1\" cannot be written. %2")
                                  .arg(file, m_file->Failure()).trimmed());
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
    // Not finished: a file being written is thrown away (by its writer), the target stays as
    // it was.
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
    // Every write of the document, to its last byte, and the closing of the file are checked;
    // what failed is named (the disk is full, the file is too large).
    const QString failure = m_file->Failure();
    const QString why = !ended && failure.isEmpty() ? QStringLiteral("The document could not be ended.") : m_file->Commit();
    if (!why.isEmpty())
        throw EFOpenError(QStringLiteral("The file \"%1\" could not be written. %2").arg(m_fileName, failure.isEmpty() ? why : failure));
}

} // namespace rir
