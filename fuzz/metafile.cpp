// Metafile pictures (WMF, placeable or not, and EMF) as rich text and picture files carry
// them: any bytes either are refused as a picture or play within the bounds, on an image as
// the screen shows them and into a recording as pages are printed, without a crash or a hang;
// read as a document's picture, its fonts count against the document's account, which keeps
// their outlines for the next playing.
#include "FuzzApplication.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/metafile/MetafilePlayer.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureFuzzApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    using rir::metafile::Limits;

    rir::metafile::PlayStats stats;
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        rir::metafile::play(bytes, p, QRectF(2, 2, 60, 44), &stats);
    }
    if (stats.records > Limits::MaxRecords + 1)
        std::abort();

    // What a playing's JPEG bitmaps cost, read from the records alone.
    if (rir::metafile::jpegWork(bytes) < 0)
        std::abort();

    QPicture recording;
    {
        QPainter p(&recording);
        rir::metafile::play(bytes, p, QRectF(0, 0, 40, 30), &stats);
    }

    // The picture class, read for a document: a size within the bounds, or the data refused;
    // shown and printed, its fonts made once for the document.
    rir::PictureBudget budget(4'000'000);
    const rir::PictureBudget::Scope scope(&budget);
    rir::Graphic g(rir::GraphicFormat::Metafile);
    try {
        g.loadFromData(bytes);
    } catch (const rir::EInvalidGraphic&) {
        return 0;
    }
    if (g.width() > rir::Graphic::MaxSide || g.height() > rir::Graphic::MaxSide)
        std::abort();
    {
        QPainter p(&image);
        g.draw(p, QRect(0, 0, 64, 48));
    }
    QPicture printed;
    {
        QPainter p(&printed);
        g.draw(p, QRect(0, 0, 40, 30));
    }
    rir::Graphic::ForgetPrintedMetafiles();
    if (rir::metafile::fontsMade(*budget.fonts()) > Limits::MaxFonts)
        std::abort();
    return 0;
}
