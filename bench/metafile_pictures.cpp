// Showing a metafile picture of rich text against showing a PNG of the same size: the picture
// read from its bytes and drawn once (what a display costs), and drawn again (what a repaint
// costs), for the equation (WMF) and the chart (EMF) of tests/data/metafile at their own size
// and three times enlarged. The PNG is the same picture rendered at that size.
#include <benchmark/benchmark.h>

#include "platform/imaging/Graphic.h"
#include "platform/metafile/MetafilePlayer.h"
#include "common/EmfWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

using namespace rir;

namespace {

QByteArray sample(const char* name)
{
    QFile f(QStringLiteral(RIR_SOURCE_DIR "/tests/data/metafile/") + QLatin1String(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

const char* kFiles[] = {"equation.wmf", "chart.emf"};

struct Case {
    QByteArray metafile;
    QByteArray png;
    QSize size;
};

// The picture at `scale` times its size, and a PNG of it at that size.
Case makeCase(int file, int scale)
{
    Case c;
    c.metafile = sample(kFiles[file]);
    Graphic g(GraphicFormat::Metafile);
    g.loadFromData(c.metafile);
    c.size = g.size() * scale;
    QImage img(c.size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    g.draw(p, QRect(QPoint(0, 0), c.size));
    p.end();
    QBuffer buf(&c.png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return c;
}

void show(benchmark::State& state, bool metafile, bool repaint)
{
    const Case c = makeCase(int(state.range(0)), int(state.range(1)));
    QImage screen(c.size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&screen);
    const QRect target(QPoint(0, 0), c.size);
    Graphic shown(metafile ? GraphicFormat::Metafile : GraphicFormat::Png);
    shown.loadFromData(metafile ? c.metafile : c.png);
    shown.draw(p, target);
    for (auto _ : state) {
        if (repaint) {
            shown.draw(p, target);
        } else {
            Graphic g(metafile ? GraphicFormat::Metafile : GraphicFormat::Png);
            g.loadFromData(metafile ? c.metafile : c.png);
            g.draw(p, target);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(QStringLiteral("%1 %2x%3").arg(QLatin1String(kFiles[state.range(0)])).arg(c.size.width()).arg(c.size.height()).toStdString());
}

void BM_ShowMetafile(benchmark::State& s) { show(s, true, false); }
void BM_ShowPng(benchmark::State& s) { show(s, false, false); }
void BM_RepaintMetafile(benchmark::State& s) { show(s, true, true); }
void BM_RepaintPng(benchmark::State& s) { show(s, false, true); }

void sizes(benchmark::internal::Benchmark* b)
{
    for (int file : {0, 1})
        for (int scale : {1, 3})
            b->Args({file, scale});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_ShowMetafile)->Apply(sizes);
BENCHMARK(BM_ShowPng)->Apply(sizes);
BENCHMARK(BM_RepaintMetafile)->Apply(sizes);
BENCHMARK(BM_RepaintPng)->Apply(sizes);

namespace {

void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void put32(QByteArray& b, qint64 v)
{
    put16(b, int(v & 0xffff));
    put16(b, int((v >> 16) & 0xffff));
}

// A WMF (no placeable header) of `count` solid rectangles or ellipses, each covering its whole
// window: small in bytes, costly in pixels.
QByteArray fullShapes(int count, bool ellipses)
{
    QByteArray records;
    put32(records, 5); put16(records, 0x020C); put16(records, 1000); put16(records, 1000); // SetWindowExt
    put32(records, 7); put16(records, 0x02FC); put16(records, 0); put32(records, 0x0000FF); put16(records, 0); // brush
    put32(records, 4); put16(records, 0x012D); put16(records, 0);                          // SelectObject
    for (int i = 0; i < count; ++i) {
        put32(records, 7);
        put16(records, ellipses ? 0x0418 : 0x041B);
        put16(records, 1000); put16(records, 1000); put16(records, 0); put16(records, 0);
    }
    put32(records, 3); put16(records, 0);
    QByteArray wmf;
    put16(wmf, 1); put16(wmf, 9); put16(wmf, 0x0300);
    put32(wmf, (18 + records.size()) / 2);
    put16(wmf, 1); put32(wmf, 7); put16(wmf, 0);
    return wmf + records;
}

// The worst of what the limits let through: a picture of up to the most records, each filling
// the whole picture (a rectangle, or an ellipse drawn with smoothed edges), drawn at 2000 x
// 2000 pixels.
// Plays the picture on a screen of `side` x `side` pixels at each iteration; what the last
// playing did goes into the counters.
metafile::PlayStats playOnScreen(benchmark::State& state, const QByteArray& picture, int side)
{
    QImage screen(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&screen);
    metafile::PlayStats stats;
    for (auto _ : state) {
        metafile::play(picture, p, QRectF(0, 0, side, side), &stats);
        benchmark::ClobberMemory();
    }
    state.counters["records"] = double(stats.records);
    state.counters["bytes"] = double(picture.size());
    return stats;
}

void BM_MetafileOfFullShapes(benchmark::State& state)
{
    playOnScreen(state, fullShapes(int(state.range(0)), state.range(1) != 0), 2000);
    state.SetLabel(state.range(1) ? "ellipses" : "rectangles");
}
BENCHMARK(BM_MetafileOfFullShapes)
    ->ArgsProduct({{100, metafile::Limits::MaxRecords}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// An EMF of 100 x 100 reference pixels, built record by record.
using Emf = rirtest::EmfWriter;

// Curves from the current point: three 16-bit points each.
Emf& curves(Emf& e, const std::vector<QPoint>& points)
{
    QByteArray data;
    for (const QPoint& p : points) {
        put16(data, p.x());
        put16(data, p.y());
    }
    return e.rec(88, {0, 0, 100, 100, qint64(points.size())}, data);
}

enum : quint32 { MOVETOEX = 27, SELECTOBJECT = 37, CREATEPEN = 38, CREATEBRUSHINDIRECT = 39, BEGINPATH = 59, ENDPATH = 60,
                 FILLPATH = 62, FLATTENPATH = 65, WIDENPATH = 66 };

// What the fuzzer found: one path of 6,000 curves flattened 400 times over (75 KB).
QByteArray pathFlattenedAgain()
{
    Emf e;
    e.rec(BEGINPATH).rec(MOVETOEX, {0, 0});
    std::vector<QPoint> points;
    for (int i = 0; i < 6000; ++i)
        points.insert(points.end(), {{32000, -32000}, {-32000, 32000}, {i % 100, (i * 7) % 100}});
    curves(e, points).rec(ENDPATH);
    for (int i = 0; i < 400; ++i)
        e.rec(FLATTENPATH);
    return e.bytes();
}

// Twenty paths of 300 curves across the picture, each widened by a pen of 40 units and filled.
QByteArray pathsWidenedAndFilled()
{
    Emf e;
    e.rec(CREATEPEN, {2, 0, 40, 0, 0xFF});
    e.rec(CREATEBRUSHINDIRECT, {1, 0, 0xFF, 0}).rec(SELECTOBJECT, {1}).rec(SELECTOBJECT, {2});
    for (int k = 0; k < 20; ++k) {
        e.rec(BEGINPATH).rec(MOVETOEX, {0, 0});
        std::vector<QPoint> points;
        for (int i = 0; i < 300; ++i)
            points.insert(points.end(), {{(i * 37 + k) % 100, 0}, {(i * 53) % 100, 100}, {(i * 71 + k) % 100, (i * 29) % 100}});
        curves(e, points).rec(ENDPATH).rec(WIDENPATH).rec(FILLPATH, {0, 0, 100, 100});
    }
    return e.bytes();
}

// Paths whose work no bound of one kind counted, played at 1000 x 1000 pixels: the picture's
// one meter stops each within its bound of time.
void BM_MetafileOfCostlyPaths(benchmark::State& state)
{
    const metafile::PlayStats stats = playOnScreen(state, state.range(0) ? pathsWidenedAndFilled() : pathFlattenedAgain(), 1000);
    state.SetLabel(std::string(state.range(0) ? "widened and filled" : "flattened again") + (stats.stoppedByLimit ? ", stopped" : ""));
}
BENCHMARK(BM_MetafileOfCostlyPaths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
