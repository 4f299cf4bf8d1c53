// The print header a host gives (rich-text XML or plain lines) laid out above a page, and a
// page file read back and drawn: no crash, no hang, a header that leaves no line below it left out
// (the print goes on without it), and a page that does not read is refused with an error.
#include "FuzzApplication.h"

#include "host/RIRPrinter.h"
#include "platform/Exception.h"
#include "platform/printing/PagePicture.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureFuzzApplicationWithScriptedBoxes();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinter::ScreenResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setResolution(72);
        p->setPageSize(QPageSize(QPageSize::Letter));
        p->setFullPage(true);
        return p;
    }();
    rir::TTDXPrinter pr;
    pr.SetPrinter(printer);
    pr.SetPrintHeader(QString::fromUtf8(bytes));
    try {
        pr.Prepare();
        // A header that does not leave a line below it is left out with its box, and the page
        // prints without it: one page, and a header kept leaves the page room for the problems.
        if (pr.PageCount() != 1)
            std::abort();
        if (pr.HeaderHeight() > 0 && pr.ContentHeight() <= 0)
            std::abort();
        QImage page;
        pr.DrawPageToBitmap(page, 0, 0.25);
    } catch (const rir::Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page001.wmf"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(bytes);
    }
    try {
        auto page = rir::PagePicture::Load(path);
        QImage target(64, 64, QImage::Format_RGB32);
        QPainter p(&target);
        page->DrawInto(p, QRectF(0, 0, 64, 64));
    } catch (const rir::Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    return 0;
}
