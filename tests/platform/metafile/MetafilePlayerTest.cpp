// Metafile records played on a QPainter: the sample pictures of tests/data/metafile (written
// by scripts/make-metafile-samples.py the way office and equation tools write them), mapping
// modes, clipping and saved states on small pictures built here, and hostile data that must
// be skipped record by record or stopped by a bound, never crash or run away.
#include "platform/metafile/MetafilePlayer.h"
#include "common/EmfWriter.h"
#include "common/ScannedJpeg.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <initializer_list>

using namespace rir;
using metafile::PlayStats;

namespace {

QByteArray sampleFile(const char* name)
{
    QFile f(QStringLiteral(RIR_TEST_DATA_DIR "/metafile/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QImage render(const QByteArray& bytes, QSize size, PlayStats* stats = nullptr)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    metafile::play(bytes, p, QRectF(QPointF(0, 0), QSizeF(size)), stats);
    p.end();
    return img;
}

// Whether a pixel is within `tolerance` of a colour on each channel.
bool near(QRgb pixel, QColor c, int tolerance = 40)
{
    return std::abs(qRed(pixel) - c.red()) <= tolerance && std::abs(qGreen(pixel) - c.green()) <= tolerance
        && std::abs(qBlue(pixel) - c.blue()) <= tolerance;
}

void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void putFloat(QByteArray& b, float f)
{
    quint32 v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}

using Emf = rirtest::EmfWriter;

constexpr quint32 Stock = 0x80000000u;
enum : quint32 {
    SETWINDOWEXTEX = 9, SETWINDOWORGEX = 10, SETVIEWPORTEXTEX = 11, SETVIEWPORTORGEX = 12, SETMAPMODE = 17,
    EXCLUDECLIPRECT = 29, INTERSECTCLIPRECT = 30, SAVEDC = 33, RESTOREDC = 34, MODIFYWORLDTRANSFORM = 36,
    SELECTOBJECT = 37, CREATEBRUSHINDIRECT = 39, RECTANGLE = 43, EXTSELECTCLIPRGN = 75, STRETCHDIBITS = 81,
    POLYGON16 = 86, SETBKMODE = 18, BEGINPATH = 59, ENDPATH = 60, FILLPATH = 62, SELECTCLIPPATH = 67, ELLIPSE = 42,
};

// A solid brush in slot `slot`, selected, and no pen.
Emf& solid(Emf& e, quint32 slot, QColor c)
{
    e.rec(CREATEBRUSHINDIRECT, {slot, 0, c.red() | (c.green() << 8) | (c.blue() << 16), 0});
    e.rec(SELECTOBJECT, {slot});
    return e.rec(SELECTOBJECT, {Stock | 8});
}

QByteArray xform(float m11, float m12, float m21, float m22, float dx, float dy, quint32 mode)
{
    QByteArray b;
    for (float f : {m11, m12, m21, m22, dx, dy})
        putFloat(b, f);
    put32(b, mode);
    return b;
}

QByteArray region(QRect r)
{
    QByteArray b;
    for (qint64 v : std::initializer_list<qint64>{32, 1, 1, 16, 0, 0, 0, 0, qint64(r.left()), qint64(r.top()), qint64(r.right() + 1), qint64(r.bottom() + 1)})
        put32(b, quint32(v));
    return b;
}

} // namespace

TEST(MetafilePlayer, SamplePicturesDrawTheirShapesTextAndBitmaps)
{
    struct Probe {
        QPoint at;
        QColor color;
    };
    struct Row {
        const char* file;
        QSize size;
        std::vector<Probe> probes;
        int minDrawn;
    };
    const QColor white(255, 255, 255);
    const std::vector<Row> rows = {
        // the fraction bar, the red arrowhead, the Greek pi in dark blue, the space left of x
        {"equation.wmf", QSize(360, 108), {{{150, 57}, Qt::black}, {{290, 56}, QColor(200, 0, 0)}, {{3, 3}, white}}, 14},
        // the blue ellipse, the yellow round rectangle, the teal frame around its hole, the
        // gradient bitmap (a blue corner), the background of the picture
        {"shapes.wmf",
         QSize(360, 240),
         {{{147, 54}, QColor(30, 90, 220)}, {{249, 54}, QColor(250, 210, 40)}, {{318, 30}, QColor(0, 170, 170)},
          {{327, 54}, QColor(235, 245, 255)}, {{303, 135}, QColor(0, 0, 160)}, {{20, 230}, QColor(235, 245, 255)}},
         12},
        // the red and blue bars, the pie's pink slice, the purple triangle
        {"chart.emf",
         QSize(300, 188),
         {{{45, 150}, QColor(220, 60, 60)}, {{140, 120}, QColor(60, 90, 220)}, {{262, 45}, QColor(240, 100, 160)},
          {{225, 160}, QColor(90, 50, 140)}, {{290, 180}, white}},
         14},
    };
    for (const Row& r : rows) {
        PlayStats stats;
        const QByteArray bytes = sampleFile(r.file);
        const QImage img = render(bytes, r.size, &stats);
        img.save(QCoreApplication::applicationDirPath() + QStringLiteral("/metafile-") + QLatin1String(r.file) + QStringLiteral(".png"));
        EXPECT_EQ(stats.skipped, 0) << r.file;
        EXPECT_FALSE(stats.stoppedByLimit) << r.file;
        EXPECT_GE(stats.drawn, r.minDrawn) << r.file;
        for (const Probe& p : r.probes)
            EXPECT_TRUE(near(img.pixel(p.at), p.color))
                << r.file << " at " << p.at.x() << "," << p.at.y() << ": " << std::hex << img.pixel(p.at);
    }
    // The equation's text is drawn in its fonts: ink where "x" and pi stand.
    const QImage eq = render(sampleFile("equation.wmf"), QSize(360, 108));
    auto ink = [&](QRect area, QColor c) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += near(eq.pixel(x, y), c, 60);
        return n;
    };
    EXPECT_GT(ink(QRect(5, 45, 25, 22), Qt::black), 20);
    EXPECT_GT(ink(QRect(300, 45, 30, 25), QColor(0, 0, 160)), 20);
}

TEST(MetafilePlayer, MappingModesWindowsViewportsAndWorldTransformsPlaceShapes)
{
    struct Row {
        const char* name;
        std::vector<std::pair<quint32, std::vector<qint64>>> setup;
        QByteArray world;   // a world transform, when set
        QRect logical;
        QPoint inside, outside;
    };
    const std::vector<Row> rows = {
        {"device units", {}, {}, QRect(10, 10, 20, 20), {20, 20}, {50, 50}},
        {"anisotropic window and viewport",
         {{SETMAPMODE, {8}}, {SETWINDOWEXTEX, {200, 200}}, {SETVIEWPORTEXTEX, {100, 100}}},
         {}, QRect(100, 100, 80, 80), {70, 70}, {20, 20}},
        {"y axis up from the bottom left",
         {{SETMAPMODE, {8}}, {SETWINDOWEXTEX, {100, -100}}, {SETVIEWPORTORGEX, {0, 100}}, {SETVIEWPORTEXTEX, {100, 100}}},
         {}, QRect(10, 10, 20, 20), {20, 80}, {20, 20}},
        {"tenths of millimetres", {{SETMAPMODE, {2}}, {SETVIEWPORTORGEX, {0, 100}}}, {}, QRect(25, 25, 50, 50), {20, 80}, {20, 20}},
        {"isotropic keeps the aspect",
         {{SETMAPMODE, {7}}, {SETWINDOWEXTEX, {100, 50}}, {SETVIEWPORTEXTEX, {100, 100}}},
         {}, QRect(60, 10, 30, 30), {75, 25}, {75, 60}},
        {"world transform", {}, xform(2, 0, 0, 2, 10, 10, 4), QRect(0, 0, 10, 10), {20, 20}, {35, 35}},
        {"world transform turned a quarter",
         {}, xform(0, 1, -1, 0, 100, 0, 4), QRect(10, 10, 20, 20), {80, 20}, {20, 20}},
    };
    for (const Row& r : rows) {
        Emf e;
        for (const auto& [type, fields] : r.setup) {
            QByteArray data;
            for (qint64 f : fields)
                put32(data, quint32(f));
            e.rec(type, {}, data);
        }
        if (!r.world.isEmpty())
            e.rec(MODIFYWORLDTRANSFORM, {}, r.world);
        solid(e, 1, Qt::red);
        e.rec(RECTANGLE, {r.logical.left(), r.logical.top(), r.logical.right() + 1, r.logical.bottom() + 1});
        const QImage img = render(e.bytes(), QSize(100, 100));
        EXPECT_TRUE(near(img.pixel(r.inside), Qt::red)) << r.name;
        EXPECT_TRUE(near(img.pixel(r.outside), Qt::white)) << r.name;
    }
}

TEST(MetafilePlayer, ClippingRegionsPathsAndSavedStates)
{
    Emf e;
    e.rec(SAVEDC);
    e.rec(INTERSECTCLIPRECT, {0, 0, 50, 100});   // the left half
    e.rec(SAVEDC);
    e.rec(EXCLUDECLIPRECT, {0, 0, 25, 25});      // less its top-left corner
    solid(e, 1, Qt::red).rec(RECTANGLE, {0, 0, 100, 100});
    e.rec(RESTOREDC, {-1});
    solid(e, 2, Qt::blue).rec(RECTANGLE, {0, 80, 100, 100});
    e.rec(RESTOREDC, {-1});                      // no clip
    solid(e, 3, Qt::green).rec(RECTANGLE, {90, 0, 100, 10});
    e.rec(EXTSELECTCLIPRGN, {48, 5}, region(QRect(60, 40, 20, 20)));
    solid(e, 4, Qt::black).rec(RECTANGLE, {0, 0, 100, 100});
    e.rec(EXTSELECTCLIPRGN, {0, 5});             // the clip removed
    // A path made a clip: only the ellipse's inside is filled.
    e.rec(BEGINPATH).rec(ELLIPSE, {60, 70, 100, 100}).rec(ENDPATH).rec(SELECTCLIPPATH, {5});
    solid(e, 5, Qt::magenta).rec(RECTANGLE, {0, 0, 100, 100});
    PlayStats stats;
    const QImage img = render(e.bytes(), QSize(100, 100), &stats);
    EXPECT_EQ(stats.skipped, 0);
    const struct {
        QPoint at;
        QColor color;
    } probes[] = {
        {{10, 10}, Qt::white}, {{40, 10}, Qt::red},   {{60, 10}, Qt::white}, {{20, 90}, Qt::blue},
        {{95, 5}, Qt::green},  {{70, 50}, Qt::black}, {{45, 50}, Qt::red},   {{85, 50}, Qt::white},
        {{80, 85}, Qt::magenta}, {{61, 71}, Qt::white},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(near(img.pixel(p.at), p.color)) << p.at.x() << "," << p.at.y() << ": " << std::hex << img.pixel(p.at);
}

// Work that grows with what one record holds, not with the count of records: combining clip
// outlines whose edges cross, flattening curves, saved states that copy the path being built,
// clips set again at every restored state, the outlines of a long text and many small shapes.
// Each stops at its bound, small in bytes as the picture is; what the bounds are for still
// draws: a clip outline of 2,000 points without crossings, a few saved states.
TEST(MetafilePlayer, WorkThatGrowsWithWhatARecordHoldsStopsAtItsBound)
{
    constexpr quint32 MOVETOEX = 27, LINETO = 54, SETWORLDTRANSFORM = 35, STROKEPATH = 64, FLATTENPATH = 65,
                      EXTTEXTOUTW = 84, POLYBEZIERTO16 = 88, POLYLINETO16 = 89, RGN_AND = 1, RGN_XOR = 3;
    // A 16-bit point record: bounds, count and the points.
    auto points16 = [](Emf& e, quint32 type, const std::vector<QPoint>& pts) {
        QByteArray data;
        for (const QPoint& p : pts) {
            put16(data, quint16(qint16(p.x())));
            put16(data, quint16(qint16(p.y())));
        }
        e.rec(type, {0, 0, 100, 100, qint64(pts.size())}, data);
    };
    // Points on a circle, taken `step` apart: step 1 is a convex outline, about half the count
    // a star whose every edge crosses most of the others.
    auto ring = [](int count, int step) {
        std::vector<QPoint> pts;
        for (int i = 0; i < count; ++i) {
            const double a = 2 * M_PI * double((qint64(i) * step) % count) / count;
            pts.emplace_back(int(std::lround(50 + 45 * std::cos(a))), int(std::lround(50 + 45 * std::sin(a))));
        }
        return pts;
    };
    auto clipPath = [&](const std::vector<QPoint>& outline) {
        Emf e;
        e.rec(BEGINPATH);
        points16(e, POLYGON16, outline);
        e.rec(ENDPATH).rec(SELECTCLIPPATH, {RGN_AND});
        return solid(e, 1, Qt::red).rec(RECTANGLE, {0, 0, 100, 100});
    };
    struct Row {
        const char* name;
        Emf picture;
        QSize size;
        const char* stoppedBy; // nullptr: draws whole
    };
    std::vector<Row> rows;
    rows.push_back({"a clip path of 2,000 points without crossings", clipPath(ring(2000, 1)), {100, 100}, nullptr});
    rows.push_back({"a clip path of a self-crossing star", clipPath(ring(301, 150)), {100, 100}, "crossings of clip edges"});
    {
        Emf e;
        QByteArray rgn;
        std::vector<qint64> fields = {32, 1, 300, 300 * 16, 0, 0, 100, 100};
        for (int i = 0; i < 150; ++i) {
            for (qint64 v : {qint64(i % 97), qint64(0), qint64(i % 97 + 2), qint64(100)})
                fields.push_back(v);
            for (qint64 v : {qint64(0), qint64(i % 89), qint64(100), qint64(i % 89 + 2)})
                fields.push_back(v);
        }
        for (qint64 v : fields)
            put32(rgn, quint32(v));
        e.rec(EXTSELECTCLIPRGN, {rgn.size(), RGN_XOR}, rgn);
        rows.push_back({"a region of crossing rectangles combined by XOR", solid(e, 1, Qt::red).rec(RECTANGLE, {0, 0, 100, 100}),
                        {100, 100}, "crossings of clip edges"});
    }
    {
        Emf e;
        e.rec(BEGINPATH).rec(MOVETOEX, {0, 0});
        std::vector<QPoint> curves;
        for (int i = 0; i < 10000; ++i)
            curves.insert(curves.end(), {{32000, -32000}, {-32000, 32000}, {i % 100, (i * 7) % 100}});
        points16(e, POLYBEZIERTO16, curves);
        e.rec(ENDPATH).rec(FLATTENPATH).rec(STROKEPATH);
        rows.push_back({"curves flattened into millions of lines", e, {100, 100}, "points"});
    }
    {
        Emf e;
        e.rec(BEGINPATH).rec(MOVETOEX, {0, 0});
        std::vector<QPoint> line;
        for (int i = 0; i < 20000; ++i)
            line.emplace_back(i % 100, (i * 7) % 100);
        points16(e, POLYLINETO16, line);
        for (int i = 0; i < 255; ++i)
            e.rec(SAVEDC).rec(LINETO, {i % 100, 5});
        rows.push_back({"saved states that each copy a long path", e.rec(ENDPATH).rec(STROKEPATH), {100, 100}, "points"});
    }
    {
        Emf e;
        e.rec(SETWORLDTRANSFORM, {}, xform(0.866f, 0.5f, -0.5f, 0.866f, 31.7f, -18.3f, 0));
        e.rec(INTERSECTCLIPRECT, {20, 20, 80, 80});
        for (int i = 0; i < 5000; ++i)
            e.rec(SAVEDC).rec(RESTOREDC, {-1});
        rows.push_back({"a turned clip set again at every restored state", e, {1000, 1000}, "pixels of clips set"});
    }
    {
        Emf e;
        QByteArray text;
        for (int i = 0; i < 60000; ++i)
            put16(text, u"abcdefgh"[i % 8]);
        e.rec(EXTTEXTOUTW, {0, 0, 100, 100, 1, 0, 0, 0, 50, 60000, 76, 0, 0, 0, 0, 0, 0}, text);
        rows.push_back({"one text of 60,000 characters", e, {100, 100}, "outline elements of text"});
    }
    {
        Emf e;
        solid(e, 1, Qt::red);
        for (int i = 0; i <= metafile::Limits::MaxShapes; ++i)
            e.rec(ELLIPSE, {i % 98, (i * 7) % 98, i % 98 + 2, (i * 7) % 98 + 2});
        rows.push_back({"more small shapes than the bound", e, {100, 100}, "shapes"});
    }
    for (const Row& r : rows) {
        PlayStats stats;
        const QImage img = render(r.picture.bytes(), r.size, &stats);
        EXPECT_EQ(stats.stoppedByLimit, r.stoppedBy != nullptr) << r.name;
        EXPECT_STREQ(stats.stoppedBy, r.stoppedBy) << r.name;
        if (!r.stoppedBy) {
            // Red inside the clip, white outside it.
            EXPECT_TRUE(near(img.pixel(50, 50), Qt::red)) << r.name;
            EXPECT_TRUE(near(img.pixel(2, 2), Qt::white)) << r.name;
        }
    }
}

// Work that no single bound counted: a long path flattened again and again, paths widened
// with a wide pen and filled, and many kinds of work each within its bound but together past
// the picture's one meter.
TEST(MetafilePlayer, EveryKindOfWorkIsChargedToOneMeter)
{
    constexpr quint32 MOVETOEX = 27, CREATEPEN = 38, FLATTENPATH = 65, WIDENPATH = 66, POLYBEZIERTO16 = 88;
    auto curves16 = [](Emf& e, const std::vector<QPoint>& pts) {
        QByteArray data;
        for (const QPoint& p : pts) {
            put16(data, quint16(qint16(p.x())));
            put16(data, quint16(qint16(p.y())));
        }
        e.rec(POLYBEZIERTO16, {0, 0, 100, 100, qint64(pts.size())}, data);
    };
    struct Row {
        const char* name;
        Emf picture;
        QSize size;
        const char* stoppedBy;
        bool byMeter;
    };
    std::vector<Row> rows;
    {
        // 6,000 curves that flatten into nearly 4 million lines, flattened three times.
        Emf e;
        e.rec(BEGINPATH).rec(MOVETOEX, {0, 0});
        std::vector<QPoint> curves;
        for (int i = 0; i < 6000; ++i)
            curves.insert(curves.end(), {{32000, -32000}, {-32000, 32000}, {i % 100, (i * 7) % 100}});
        curves16(e, curves);
        e.rec(ENDPATH);
        for (int i = 0; i < 3; ++i)
            e.rec(FLATTENPATH);
        rows.push_back({"a long path flattened again and again", e, {100, 100}, "points", false});
    }
    {
        // Twenty paths of 300 curves across the picture, widened by a pen of 40 units and filled.
        Emf e;
        e.rec(CREATEPEN, {2, 0, 40, 0, 0x0000FF});
        e.rec(SELECTOBJECT, {2});
        solid(e, 1, Qt::red).rec(SELECTOBJECT, {2});
        for (int k = 0; k < 20; ++k) {
            e.rec(BEGINPATH).rec(MOVETOEX, {0, 0});
            std::vector<QPoint> curves;
            for (int i = 0; i < 300; ++i)
                curves.insert(curves.end(), {{(i * 37 + k) % 100, 0}, {(i * 53) % 100, 100}, {(i * 71 + k) % 100, (i * 29) % 100}});
            curves16(e, curves);
            e.rec(ENDPATH).rec(WIDENPATH).rec(FILLPATH, {0, 0, 100, 100});
        }
        rows.push_back({"paths widened by a wide pen and filled", e, {1000, 1000}, "rows crossed by outlines", false});
    }
    {
        // Polygons of 20 points across the whole picture, each crossing itself on every row.
        Emf e;
        solid(e, 1, Qt::red);
        for (int k = 0; k < 400; ++k) {
            QByteArray data;
            for (int i = 0; i < 20; ++i) {
                put16(data, quint16((k * 31 + i * 47) % 100));
                put16(data, quint16(i % 2 ? 100 - (k + i * 13) % 7 : (k + i * 11) % 7));
            }
            e.rec(POLYGON16, {0, 0, 100, 100, 20}, data);
        }
        rows.push_back({"polygons that cross themselves on every row", e, {1000, 1000}, "rows crossed by outlines", false});
    }
    {
        // 9,000 new faces, each drawing one character: making a font costs far more than drawing
        // with it.
        constexpr quint32 EXTCREATEFONTINDIRECTW = 82, EXTTEXTOUTW = 84;
        Emf e;
        QByteArray x;
        put16(x, u'x');
        for (int i = 0; i < 9000; ++i) {
            QByteArray font;
            for (quint32 v : {quint32(-20), 0u, 0u, 0u, 400u, 0u, 0u})
                put32(font, v);
            const QString face = QStringLiteral("Face %1").arg(i);
            for (int k = 0; k < 32; ++k)
                put16(font, k < face.size() ? face.at(k).unicode() : 0);
            e.rec(EXTCREATEFONTINDIRECTW, {1}, font).rec(SELECTOBJECT, {1});
            e.rec(EXTTEXTOUTW, {0, 0, 100, 100, 1, 0, 0, i % 90, 50, 1, 76, 0, 0, 0, 0, 0, 0}, x);
        }
        rows.push_back({"new faces that each draw one character", e, {100, 100}, "fonts made", true});
    }
    {
        // 70,000 small ellipses: within the bounds of shapes, points and records each.
        Emf e;
        solid(e, 1, Qt::red);
        for (int i = 0; i < 70000; ++i)
            e.rec(ELLIPSE, {i % 98, (i * 7) % 98, i % 98 + 2, (i * 7) % 98 + 2});
        rows.push_back({"shapes, points and records each within their bounds", e, {100, 100}, "shapes", true});
    }
    for (const Row& r : rows) {
        PlayStats stats;
        render(r.picture.bytes(), r.size, &stats);
        EXPECT_TRUE(stats.stoppedByLimit) << r.name;
        EXPECT_STREQ(stats.stoppedBy, r.stoppedBy) << r.name;
        EXPECT_EQ(stats.stoppedByMeter, r.byMeter) << r.name;
    }
}

TEST(MetafilePlayer, HostileRecordsAreSkippedOrBoundedAndLaterRecordsStillDraw)
{
    // Each picture holds something hostile and then a red rectangle over the middle, which
    // must still be drawn: a record that cannot be drawn is skipped, never a failure.
    auto thenRed = [](Emf e) {
        solid(e, 1, Qt::red).rec(RECTANGLE, {40, 40, 60, 60});
        return e;
    };
    QByteArray hugeDib;
    for (qint64 v : {40, 100000, 100000, 1 | (24 << 16), 0, 0, 0, 0, 0, 0})
        put32(hugeDib, quint32(v));
    QByteArray dibRecord;
    for (qint64 v : {0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 80, 40, 120, 0, 0, 0xCC0020, 50, 50})
        put32(dibRecord, quint32(v));
    struct Row {
        const char* name;
        Emf picture;
        bool skips;
    };
    std::vector<Row> rows;
    {
        Emf e;
        e.rec(SELECTOBJECT, {0x7FFFFFFF}).rec(SELECTOBJECT, {Stock | 999}).rec(40, {0x7FFFFFFF});
        e.rec(CREATEBRUSHINDIRECT, {-5, 0, 0xFF, 0}).rec(CREATEBRUSHINDIRECT, {70000, 0, 0xFF, 0});
        rows.push_back({"object numbers outside the table", thenRed(e), false});
    }
    {
        Emf e;
        e.rec(POLYGON16, {0, 0, 0, 0, 0x7FFFFFFF, 0x00100010});
        rows.push_back({"more points than the record holds", thenRed(e), true});
    }
    {
        Emf e;
        e.rec(STRETCHDIBITS, {}, dibRecord + hugeDib);
        rows.push_back({"a bitmap larger than the bounds", thenRed(e), true});
    }
    {
        Emf e;
        e.rec(MODIFYWORLDTRANSFORM, {}, xform(std::nanf(""), 0, 0, 1, 0, 0, 4));
        e.rec(MODIFYWORLDTRANSFORM, {}, xform(1e30f, 0, 0, 1e30f, 0, 0, 4));
        e.rec(SETWINDOWEXTEX, {0, 0}).rec(SETMAPMODE, {99});
        rows.push_back({"transforms that are not numbers, or huge", thenRed(e), false});
    }
    {
        Emf e;
        e.rec(7777, {1, 2, 3}).rec(70, {8, 0x2B464D45, 1});
        rows.push_back({"records this player does not know", thenRed(e), true});
    }
    {
        Emf e;
        for (int i = 0; i < 2000; ++i)
            e.rec(SAVEDC);
        e.rec(RESTOREDC, {-100000}).rec(RESTOREDC, {0}).rec(RESTOREDC, {1});
        rows.push_back({"saved states past the bound, restores of none", thenRed(e), true});
    }
    for (const Row& r : rows) {
        PlayStats stats;
        const QImage img = render(r.picture.bytes(), QSize(100, 100), &stats);
        EXPECT_TRUE(near(img.pixel(50, 50), Qt::red)) << r.name;
        EXPECT_FALSE(stats.stoppedByLimit) << r.name;
        EXPECT_EQ(stats.skipped > 0, r.skips) << r.name << ": " << stats.skipped;
    }

    // A picture of more records than the bound stops there.
    {
        Emf e;
        for (int i = 0; i <= metafile::Limits::MaxRecords; ++i)
            e.rec(SETBKMODE, {1});
        PlayStats stats;
        render(thenRed(e).bytes(), QSize(20, 20), &stats);
        EXPECT_TRUE(stats.stoppedByLimit);
        EXPECT_EQ(stats.drawn, 0);
    }

    // Records that each fill the whole picture (small in bytes, costly in time) stop once the
    // pixels they cover pass the bound; lines across the picture cost their length, not the
    // box they span, and all draw.
    {
        constexpr quint32 MOVETOEX = 27, LINETO = 54, EXTTEXTOUTW = 84, BLACK_PEN = 7, ETO_OPAQUE = 2;
        Emf fills, boxes, lines;
        solid(fills, 1, Qt::red);
        lines.rec(SELECTOBJECT, {Stock | BLACK_PEN});
        QByteArray space;
        put16(space, u' ');
        for (int i = 0; i < 3000; ++i) {
            fills.rec(RECTANGLE, {0, 0, 100, 100});
            // One blank in an opaque box as large as the picture.
            boxes.rec(EXTTEXTOUTW, {0, 0, 100, 100, 1, 0, 0, 0, 0, 1, 76, ETO_OPAQUE, 0, 0, 100, 100, 0}, space);
            lines.rec(MOVETOEX, {0, 0}).rec(LINETO, {100, 100});
        }
        const QSize screen(1000, 1000);
        const qint64 fillsToTheBound = metafile::Limits::MaxCoveredPixels / (qint64(screen.width()) * screen.height());
        PlayStats stats;
        for (const Emf* costly : {&fills, &boxes}) {
            stats = {};
            render(costly->bytes(), screen, &stats);
            EXPECT_TRUE(stats.stoppedByLimit);
            EXPECT_GE(stats.drawn, fillsToTheBound * 9 / 10);
            EXPECT_LE(stats.drawn, fillsToTheBound);
        }
        stats = {};
        render(lines.bytes(), screen, &stats);
        EXPECT_FALSE(stats.stoppedByLimit);
        EXPECT_EQ(stats.drawn, 3000);
    }

    // Records whose sizes do not add up end the picture; a WMF record of no size does not
    // loop; every cut of every sample plays without harm.
    {
        Emf e = thenRed(Emf());
        QByteArray b = e.bytes();
        b[88 + 4] = char(0x7F);   // the first record's size runs past the end
        PlayStats stats;
        EXPECT_TRUE(metafile::kindOf(b) == metafile::Kind::Emf);
        const QImage img = render(b, QSize(100, 100), &stats);
        EXPECT_TRUE(near(img.pixel(50, 50), Qt::white));
        EXPECT_EQ(stats.drawn, 0);
    }
    {
        QByteArray wmf;
        for (int v : {1, 9, 0x300})
            put16(wmf, quint16(v));
        put32(wmf, 100);
        put16(wmf, 0);
        put32(wmf, 3);
        put16(wmf, 0);
        put32(wmf, 0);   // a record of no size
        put16(wmf, 0x041B);
        PlayStats stats;
        render(wmf, QSize(10, 10), &stats);
        EXPECT_EQ(stats.drawn, 0);
    }
    for (const char* file : {"equation.wmf", "shapes.wmf", "chart.emf"}) {
        const QByteArray whole = sampleFile(file);
        for (qsizetype cut = 0; cut < whole.size(); cut += 29) {
            QByteArray bytes = whole.left(cut);
            render(bytes, QSize(40, 30));
            // and with one byte turned over
            bytes = whole;
            bytes[cut] = char(~bytes[cut]);
            render(bytes, QSize(40, 30));
        }
    }
    // Found by the fuzzer: text turned a quarter at a height far past the screen's (drawn by
    // the font engine under that transform, it crashed in the engine).
    {
        QFile f(QStringLiteral(RIR_SOURCE_DIR "/fuzz/corpus/metafile/huge-turned-text.emf"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QImage img(600, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        EXPECT_TRUE(metafile::play(f.readAll(), p, QRectF(20, 20, 560, 360)));
    }
    // Bytes that are no metafile draw nothing and say so.
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    EXPECT_FALSE(metafile::play(QByteArray("not a picture at all"), p, QRectF(0, 0, 10, 10)));
}

// A bitmap record whose bits are a PNG or JPEG file of their own takes the pixels that file
// decodes to from the playing's bitmap budget, whatever the bitmap's own header says: five
// PNGs of 4000 x 4000 behind headers of 1 x 1 run past the budget of 64 million pixels.
TEST(MetafilePlayer, BitmapsHoldingPngOrJpegAreChargedTheirDecodedSize)
{
    auto dibOf = [](const QImage& image, const char* format, quint32 compression) {
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        QByteArray record;
        const qint64 length = file.size();
        for (qint64 v : std::initializer_list<qint64>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 80, 40, 120, length, 0, 0xCC0020, 100, 100})
            put32(record, quint32(v));
        for (qint64 v : std::initializer_list<qint64>{40, 1, 1, 1, compression, length, 0, 0, 0, 0})
            put32(record, quint32(v));
        return record + file;
    };
    QImage big(4000, 4000, QImage::Format_Mono);
    big.fill(1);
    const QByteArray png = dibOf(big, "PNG", 5);
    {
        Emf e;
        for (int i = 0; i < 5; ++i)
            e.rec(STRETCHDIBITS, {}, png);
        PlayStats stats;
        render(e.bytes(), QSize(100, 100), &stats);
        // The fourth takes the bitmap pixels to their whole bound: with the records and shapes
        // of the picture, its one meter passes the whole there.
        EXPECT_TRUE(stats.stoppedByLimit);
        EXPECT_EQ(stats.drawn, 3);
    }
    // Within the budget, such a bitmap is drawn at its file's own size.
    {
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::blue);
        Emf e;
        e.rec(STRETCHDIBITS, {}, dibOf(small, "PNG", 5));
        PlayStats stats;
        const QImage img = render(e.bytes(), QSize(100, 100), &stats);
        EXPECT_FALSE(stats.stoppedByLimit);
        EXPECT_EQ(stats.drawn, 1);
        EXPECT_TRUE(near(img.pixel(50, 50), Qt::blue)) << std::hex << img.pixel(50, 50);
    }
}

// A bitmap record whose bits are a JPEG file takes the work of decoding it, its pixels once for
// every scan, from the playing's meter: flat pictures of 2000 x 2000 whose first coefficients
// come in 100 scans (a few kilobytes each) stop the playing at the sixth, whichever format
// carries them, and the work a playing would take is read from the records alone.
TEST(MetafilePlayer, BitmapsHoldingJpegsAreChargedTheirScans)
{
    using namespace rirtest;
    const QByteArray file = manyScanJpeg({2000, 2000}, imagecodecs::MaxJpegScans);
    const qint64 work = 2000LL * 2000 * imagecodecs::MaxJpegScans;
    ASSERT_EQ(imagecodecs::jpegWork(file), work);
    const auto emf = [&](EmfBitmapRecord kind) {
        Emf e;
        for (int i = 0; i < 8; ++i)
            addJpegBitmap(e, kind, file);
        return e.bytes();
    };
    const auto wmf = [&](WmfBitmapRecord kind) {
        WmfWriter w;
        for (int i = 0; i < 8; ++i)
            addJpegBitmap(w, kind, file);
        return w.bytes();
    };
    struct Row {
        const char* name;
        QByteArray picture;
        bool played;   // played here, or only counted
    };
    const std::vector<Row> rows = {
        {"an EMF's stretched bitmaps", emf(EmfBitmapRecord::StretchDiBits), true},
        {"an EMF's copied bitmaps", emf(EmfBitmapRecord::BitBlt), false},
        {"an EMF's pattern brushes", emf(EmfBitmapRecord::PatternBrush), false},
        {"a WMF's stretched bitmaps", wmf(WmfBitmapRecord::StretchDib), true},
        {"a WMF's copied bitmaps", wmf(WmfBitmapRecord::DibBitBlt), false},
        {"a WMF's pattern brushes", wmf(WmfBitmapRecord::PatternBrush), false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(metafile::jpegWork(r.picture), 8 * work) << r.name;
        if (!r.played)
            continue;
        PlayStats stats;
        render(r.picture, QSize(100, 100), &stats);
        EXPECT_TRUE(stats.stoppedByMeter) << r.name;
        EXPECT_STREQ(stats.stoppedBy, "JPEG decoding work") << r.name;
        EXPECT_EQ(stats.drawn, 5) << r.name;
    }
    EXPECT_EQ(metafile::jpegWork(QByteArray("no metafile")), 0);
}
