// The player's start checks of a page of many parameters (every name distinct: the checks
// find a name given twice among them), read from the page's <param> elements: 8,000, 16,000
// and 200,000 names (a page may be 16 MiB). And the decoding of a 60 MB PNG of one pixel
// behind 5,000,000 empty chunks, whose chunks are walked once before the pixels. The checks
// and the reading of the page grow with the parameters, no faster.
#include "StartChecks.h"

#include "platform/com/PropertyBag.h"
#include "platform/imaging/ImageCodecs.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <zlib.h>

using namespace rir;

namespace {

QString pageOf(int names)
{
    QString page = QStringLiteral("<html><body><object id=\"player\">\n");
    for (int i = 0; i < names; ++i)
        page += QStringLiteral("<param name=\"Extra%1\" value=\"v\">\n").arg(i);
    page += QStringLiteral("<param name=\"Source\" value=\"a.xml\">\n</object></body></html>\n");
    return page;
}

void BM_StartChecksOfManyParameters(benchmark::State& state)
{
    const QString page = pageOf(int(state.range(0)));
    qsizetype mistakes = 0;
    for (auto _ : state) {
        player::StartParams in;
        in.params = com::parseObjectParams(page);
        in.pageCount = in.params.size();
        in.params.append({QStringLiteral("source"), QStringLiteral("b.xml")});
        const player::StartReport r = player::checkStart(in);
        mistakes = r.mistakes.size() + r.notes.size();
    }
    state.counters["lines"] = double(mistakes);
}

void be32(QByteArray& b, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((v >> shift) & 0xFF));
}

void chunk(QByteArray& png, const char* type, const QByteArray& data)
{
    be32(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png += typed;
    be32(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

// A PNG of one pixel whose header is followed by `count` empty chunks of no use.
QByteArray pngBehindEmptyChunks(int count)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", QByteArray("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00", 13));
    QByteArray empty;
    chunk(empty, "emPt", QByteArray());
    png.reserve(png.size() + qsizetype(count) * empty.size() + 64);
    for (int i = 0; i < count; ++i)
        png += empty;
    const QByteArray row("\x00\xFF\x00\x00", 4);
    QByteArray data(int(compressBound(uLong(row.size()))), '\0');
    uLongf size = uLongf(data.size());
    compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(row.constData()), uLong(row.size()));
    data.resize(qsizetype(size));
    chunk(png, "IDAT", data);
    chunk(png, "IEND", QByteArray());
    return png;
}

void BM_PngBehindManyEmptyChunks(benchmark::State& state)
{
    const QByteArray png = pngBehindEmptyChunks(5'000'000);
    QRgb pixel = 0;
    for (auto _ : state) {
        const QImage image = imagecodecs::decodeWithQt(png, "PNG", 16384, 40'000'000);
        pixel = image.isNull() ? 0 : image.pixel(0, 0);
    }
    state.counters["red"] = qRed(pixel);
    state.counters["MB"] = double(png.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_StartChecksOfManyParameters)->Arg(8000)->Arg(16000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PngBehindManyEmptyChunks)->Unit(benchmark::kMillisecond)->Iterations(2);
