// Showing a metafile picture of rich text against showing a PNG of the same size: the picture
// read from its bytes and drawn once (what a display costs), and drawn again (what a repaint
// costs), for the equation (WMF) and the chart (EMF) of tests/data/metafile at their own size
// and three times enlarged. The PNG is the same picture rendered at that size.
#include <benchmark/benchmark.h>

#include "platform/imaging/Graphic.h"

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
