// Pictures as rich text, figures and picture files carry them: any bytes, read as each picture
// class under a document's budget, are refused or decode within the limits of one picture and
// draw; and the scans counted in a JPEG before it is decoded are never fewer than its decoder
// reads, so that the work paid for is the work done.
#include "FuzzApplication.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/PictureBudget.h"

#include <QImage>
#include <QPainter>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace {

struct Reader {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    int counted = 0;
};

extern "C" void readerFails(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Reader*>(cinfo->err)->jump, 1);
}

extern "C" void readerSilent(j_common_ptr, int) {}

// The decoder's own reading of the scans: it must never come to more than were counted.
extern "C" void readerScan(j_common_ptr cinfo)
{
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > reinterpret_cast<Reader*>(cinfo->err)->counted)
        std::abort();
}

void checkScans(const QByteArray& bytes)
{
    const int counted = rir::imagecodecs::jpegScans(bytes);
    if (counted > rir::imagecodecs::MaxJpegScans)
        return;
    jpeg_decompress_struct cinfo;
    Reader reader;
    reader.counted = counted;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = readerScan;
    cinfo.err = jpeg_std_error(&reader.mgr);
    reader.mgr.error_exit = readerFails;
    reader.mgr.emit_message = readerSilent;
    static unsigned char row[3 * 4096];
    if (setjmp(reader.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && cinfo.image_width <= 4096 && cinfo.image_height <= 4096
        && cinfo.num_components <= 3) {
        // The scan that the header's reading met counts too.
        readerScan(reinterpret_cast<j_common_ptr>(&cinfo));
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[1] = {row};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureFuzzApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("\xFF\xD8"))
        checkScans(bytes);

    rir::PictureBudget budget(4'000'000);
    const rir::PictureBudget::Scope scope(&budget);
    QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
    for (rir::GraphicFormat format : {rir::GraphicFormat::Bitmap, rir::GraphicFormat::Icon, rir::GraphicFormat::Jpeg,
                                      rir::GraphicFormat::Gif, rir::GraphicFormat::Png}) {
        rir::Graphic g(format);
        try {
            g.loadFromData(bytes);
        } catch (const rir::EInvalidGraphic&) {
            continue;
        }
        if (g.width() > rir::Graphic::MaxSide || g.height() > rir::Graphic::MaxSide
            || qint64(g.width()) * g.height() > rir::Graphic::MaxPixels)
            std::abort();
        if (budget.usedDecodingWork() > budget.maxDecodingWork())
            std::abort();
        QPainter p(&canvas);
        g.draw(p, QRect(0, 0, 40, 30));
    }
    return 0;
}
