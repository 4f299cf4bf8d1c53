// The records of an EMF: 32-bit fields, each record a type and a size in bytes.
#include "platform/Cp1252.h"
#include "platform/metafile/GdiContext.h"

#include <QPainter>

namespace rir::metafile {

using namespace gdi;

namespace {

// The record types the player knows, by number; forEachRecord ends at EOF_, playEmf passes HEADER
// by, and any type absent from playRecord's switch is counted with dc.skipped().
enum : quint32 {
    HEADER = 1, POLYBEZIER = 2, POLYGON = 3, POLYLINE = 4, POLYBEZIERTO = 5, POLYLINETO = 6, POLYPOLYLINE = 7,
    POLYPOLYGON = 8, SETWINDOWEXTEX = 9, SETWINDOWORGEX = 10, SETVIEWPORTEXTEX = 11, SETVIEWPORTORGEX = 12,
    EOF_ = 14, SETPIXELV = 15, SETMAPMODE = 17, SETBKMODE = 18, SETPOLYFILLMODE = 19, SETSTRETCHBLTMODE = 21, SETTEXTALIGN = 22,
    SETTEXTCOLOR = 24, SETBKCOLOR = 25, OFFSETCLIPRGN = 26, MOVETOEX = 27, EXCLUDECLIPRECT = 29,
    INTERSECTCLIPRECT = 30, SCALEVIEWPORTEXTEX = 31, SCALEWINDOWEXTEX = 32, SAVEDC = 33, RESTOREDC = 34,
    SETWORLDTRANSFORM = 35, MODIFYWORLDTRANSFORM = 36, SELECTOBJECT = 37, CREATEPEN = 38,
    CREATEBRUSHINDIRECT = 39, DELETEOBJECT = 40, ANGLEARC = 41, ELLIPSE = 42, RECTANGLE = 43, ROUNDRECT = 44,
    ARC = 45, CHORD = 46, PIE = 47, CREATEPALETTE = 49, LINETO = 54, ARCTO = 55, POLYDRAW = 56,
    SETARCDIRECTION = 57, SETMITERLIMIT = 58, BEGINPATH = 59, ENDPATH = 60, CLOSEFIGURE = 61, FILLPATH = 62,
    STROKEANDFILLPATH = 63, STROKEPATH = 64, FLATTENPATH = 65, WIDENPATH = 66, SELECTCLIPPATH = 67,
    ABORTPATH = 68, FILLRGN = 71, PAINTRGN = 74, EXTSELECTCLIPRGN = 75, BITBLT = 76, STRETCHBLT = 77,
    SETDIBITSTODEVICE = 80, STRETCHDIBITS = 81, EXTCREATEFONTINDIRECTW = 82, EXTTEXTOUTA = 83,
    EXTTEXTOUTW = 84, POLYBEZIER16 = 85, POLYGON16 = 86, POLYLINE16 = 87, POLYBEZIERTO16 = 88,
    POLYLINETO16 = 89, POLYPOLYLINE16 = 90, POLYPOLYGON16 = 91, POLYDRAW16 = 92, CREATEMONOBRUSH = 93,
    CREATEDIBPATTERNBRUSHPT = 94, EXTCREATEPEN = 95, ALPHABLEND = 114, TRANSPARENTBLT = 116,
};

// A SELECTOBJECT handle with this bit set names a stock object by its other bits; a handle without
// it indexes the context's own objects.
constexpr quint32 StockObject = 0x80000000u;

// One record seen in place: `d` is the whole metafile, `at` the record's first byte in it and
// `size` its byte count with the type and size fields included, so every field offset counts from
// the record's start. It keeps a reference to `d`, so it lives no longer than those bytes.
struct Record {
    const RecordBytes& d;
    qsizetype at;
    qsizetype size;
    // Fields past the record's end read as zero.
    qint32 i(qsizetype off) const { return off + 4 <= size ? d.i32(at + off) : 0; }
    // A field that does not end within the record reads as zero, so a short record gives zeros
    // rather than bytes of the next one.
    quint32 u(qsizetype off) const { return off + 4 <= size ? d.u32(at + off) : 0; }
    QPointF point(qsizetype off) const { return QPointF(i(off), i(off + 4)); }
    QSizeF sizeAt(qsizetype off) const { return QSizeF(i(off), i(off + 4)); }
    // A rectangle is stored as two corners, left and top at `off`, right and bottom eight bytes
    // on; QRectF derives the width and height from them.
    QRectF rect(qsizetype off) const { return QRectF(point(off), point(off + 8)); }
    QColor color(qsizetype off) const { return d.color(at + off); }
    // A part of the record given by an offset and a size from fields of the record.
    QByteArrayView part(quint32 offset, quint32 bytes) const
    {
        // Compared in 64 bits, so an offset near 2^32 with a small size cannot wrap past the test;
        // anything not wholly inside the record gives an empty view, which callers treat as
        // absent.
        if (offset > quint64(size) || bytes > quint64(size) - offset)
            return {};
        return d.mid(at + offset, bytes);
    }
};

// `count` points from `off`, 32-bit (8 bytes) or 16-bit (4 bytes) pairs.
QPolygonF points(const Record& r, qsizetype off, qint64 count, bool small)
{
    const qsizetype step = small ? 4 : 8;
    QPolygonF poly;
    // The count is checked by division against the room after `off`, so count times step cannot
    // overflow: a 44-byte 16-bit record with points at 28 holds (44 - 28) / 4 = 4 points. Zero,
    // negative or too many gives an empty polygon.
    if (count <= 0 || count > (r.size - off) / step)
        return poly;
    poly.reserve(qsizetype(count));
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype o = r.at + off + k * step;
        poly.append(small ? QPointF(r.d.i16(o), r.d.i16(o + 2)) : QPointF(r.d.i32(o), r.d.i32(o + 4)));
    }
    return poly;
}

// A poly-poly record holds the number of polygons at 24 and the total of points at 28, then one
// 32-bit count per polygon from 32, then all the points; the points are read at once and cut into
// polygons by those counts.
std::vector<QPolygonF> polyPoly(const Record& r, bool small)
{
    const quint32 n = r.u(24);
    const quint32 total = r.u(28);
    std::vector<QPolygonF> polys;
    // No polygons, or more counts than fit in the record, gives an empty list, which the caller
    // counts as skipped.
    if (n == 0 || n > quint32((r.size - 32) / 4))
        return polys;
    qsizetype off = 32 + 4 * qsizetype(n);
    const QPolygonF all = points(r, off, total, small);
    if (all.isEmpty())
        return polys;
    qsizetype from = 0;
    for (quint32 k = 0; k < n; ++k) {
        const quint32 count = r.u(32 + 4 * k);
        // A count larger than the points left ends the split there; the polygons already cut are
        // still drawn, and points beyond the counts' sum go unused.
        if (count > quint64(all.size() - from))
            break;
        polys.push_back(all.mid(from, qsizetype(count)));
        from += qsizetype(count);
    }
    return polys;
}

// Region data starts with a 32-byte header whose field at 8 counts the rectangles, each 16 bytes
// after it; nullopt when the data are shorter than the header, or the count passes
// Limits::MaxRegionRects or what fits. The rectangles become one outline through
// GdiContext::regionOutline.
std::optional<QPainterPath> region(const Record& r, qsizetype off, quint32 bytes)
{
    const QByteArrayView data = r.part(quint32(off), bytes);
    if (data.size() < 32)
        return std::nullopt;
    const RecordBytes g(data);
    const quint32 count = g.u32(8);
    if (count > quint32(Limits::MaxRegionRects) || count > quint32((data.size() - 32) / 16))
        return std::nullopt;
    std::vector<QRectF> rects;
    rects.reserve(count);
    for (quint32 k = 0; k < count; ++k) {
        const qsizetype o = 32 + 16 * qsizetype(k);
        rects.emplace_back(QPointF(g.i32(o), g.i32(o + 4)), QPointF(g.i32(o + 8), g.i32(o + 12)));
    }
    return GdiContext::regionOutline(rects);
}

QTransform xform(const Record& r, qsizetype off)
{
    // Six 32-bit floats read in QTransform's argument order: the four matrix terms, then the two
    // translations.
    return QTransform(r.d.f32(r.at + off), r.d.f32(r.at + off + 4), r.d.f32(r.at + off + 8), r.d.f32(r.at + off + 12),
                      r.d.f32(r.at + off + 16), r.d.f32(r.at + off + 20));
}

// Where the fields that place a record's bitmap (the offset and size of its header, then of its
// bits) start; -1 for a record of a type that holds none.
qsizetype bitmapFields(quint32 type)
{
    // Each offset is where four fields begin: header offset, header size, bits offset, bits size.
    switch (type) {
    case BITBLT:
    case STRETCHBLT:
    case ALPHABLEND:
    case TRANSPARENTBLT: return 84;
    case SETDIBITSTODEVICE:
    case STRETCHDIBITS: return 48;
    case CREATEDIBPATTERNBRUSHPT:
    case CREATEMONOBRUSH: return 16;
    default: return -1;
    }
}

// The header and bits of a bitmap record's source, at the offsets its fields name.
std::pair<QByteArrayView, QByteArrayView> dibParts(const Record& r, quint32 type)
{
    const qsizetype offBmi = bitmapFields(type);
    // Each part is cut by Record::part, so a header or bits not inside the record come back empty.
    return {r.part(r.u(offBmi), r.u(offBmi + 4)), r.part(r.u(offBmi + 8), r.u(offBmi + 12))};
}

// An empty header gives a null image, which callers count as skipped; decodeDib is handed
// dc.spendBitmap to charge the pixels and work of the decode against the context.
QImage bitmap(GdiContext& dc, const Record& r, quint32 type, bool alpha = false)
{
    const auto [header, bits] = dibParts(r, type);
    if (header.isEmpty())
        return {};
    return decodeDib(header, bits, false, [&](qint64 pixels, qint64 work) { return dc.spendBitmap(pixels, work); }, alpha);
}

void blt(GdiContext& dc, const Record& r, quint32 type)
{
    // The destination is origin and extent from the fields at 24 to 36, the raster op at 40.
    const QRectF dest(r.i(24), r.i(28), r.i(32), r.i(36));
    const quint32 rop = r.u(40);
    // For ALPHABLEND and TRANSPARENTBLT without a source nothing is drawn, and the record is not
    // counted as skipped.
    if (r.u(88) == 0) {   // no source: the brush, black or white
        if (type == BITBLT || type == STRETCHBLT)
            dc.patBlt(dest, rop);
        return;
    }
    // BITBLT never stretches; the other types carry a source width and height at 100 and 104 only
    // when the record reaches 108 bytes, else the source takes the destination's size.
    const bool stretch = type != BITBLT && r.size >= 108;
    // For ALPHABLEND the decoder is asked for alpha when the low bit of the byte at 43 is set.
    QImage img = bitmap(dc, r, type, type == ALPHABLEND && (r.d.u8(r.at + 43) & 1));
    if (img.isNull()) {
        dc.skipped();
        return;
    }
    const QRectF src(r.i(44), r.i(48), stretch ? r.i(100) : dest.width(), stretch ? r.i(104) : dest.height());
    if (type == ALPHABLEND) {
        // The byte at 42 fades the whole image: 255 leaves it as decoded, otherwise it is redrawn
        // on a transparent image at constant / 255, so 128 draws it at about half opacity.
        const int constant = r.d.u8(r.at + 42);
        if (constant < 255) {
            img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QImage faded(img.size(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter fp(&faded);
            fp.setOpacity(constant / 255.0);
            fp.drawImage(0, 0, img);
            fp.end();
            img = faded;
        }
    } else if (type == TRANSPARENTBLT) {
        // The key colour's alpha is dropped and every pixel whose RGB equals it becomes 0, fully
        // transparent; the conversion to ARGB32 first makes each scanline one QRgb per pixel.
        const QRgb key = r.color(40).rgb() & 0xFFFFFF;
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    // Only BITBLT and STRETCHBLT pass their raster op on; the blended and keyed images are copied.
    dc.drawBitmap(img, dest, src, type == BITBLT || type == STRETCHBLT ? rop : SRCCOPY);
}

void dibits(GdiContext& dc, const Record& r, quint32 type)
{
    const QImage img = bitmap(dc, r, type);
    if (img.isNull()) {
        dc.skipped();
        return;
    }
    // Source origin and extent from 32 to 44; with a bottom-up bitmap 100 rows high, a source at
    // row 10 of height 20 moves to 100 - 10 - 20 = 70 below.
    QRectF src(r.i(32), r.i(36), r.i(40), r.i(44));
    // SETDIBITSTODEVICE draws unscaled, so its destination takes the source's extent;
    // STRETCHDIBITS has its own extent at 72 and 76 and its raster op at 68.
    const QRectF dest = type == STRETCHDIBITS ? QRectF(r.i(24), r.i(28), r.i(72), r.i(76))
                                              : QRectF(r.i(24), r.i(28), r.i(40), r.i(44));
    // Source rows of a bottom-up bitmap count from its last row.
    if (dibIsBottomUp(r.part(r.u(48), r.u(52))))
        src.moveTop(img.height() - src.y() - src.height());
    dc.drawBitmap(img, dest, src, type == STRETCHDIBITS ? r.u(68) : SRCCOPY);
}

// The font's fields sit at fixed offsets, the flags one byte each from 32, the face name UTF-16
// from 40.
GdiFont font(const Record& r)
{
    GdiFont f;
    f.height = r.i(12);
    f.width = r.i(16);
    f.escapement = r.i(20);
    f.weight = r.i(28);
    f.italic = r.d.u8(r.at + 32) != 0;
    f.underline = r.d.u8(r.at + 33) != 0;
    f.strikeOut = r.d.u8(r.at + 34) != 0;
    f.charset = r.d.u8(r.at + 35);
    // At most 32 code units, each read only while it ends inside the record; a zero unit ends the
    // name early.
    for (qsizetype k = 0; k < 32 && 40 + 2 * k + 2 <= r.size; ++k) {
        const char16_t c = r.d.u16(r.at + 40 + 2 * k);
        if (c == 0)
            break;
        f.face.append(QChar(c));
    }
    return f;
}

void text(GdiContext& dc, const Record& r, bool wide)
{
    // The character count at 44, the string's offset at 48, the options at 52; the reference point
    // is at 36, the rectangle at 56 and the advances' offset at 72.
    const quint32 n = r.u(44);
    const quint32 options = r.u(52);
    const QByteArrayView chars = r.part(r.u(48), wide ? n * 2 : n);
    // Text that is empty, longer than Limits::MaxTextChars or not wholly inside the record is
    // skipped.
    if (n == 0 || n > quint32(Limits::MaxTextChars) || chars.size() != qsizetype(wide ? n * 2 : n)) {
        dc.skipped();
        return;
    }
    QString s;
    if (wide) {
        s.reserve(qsizetype(n));
        for (quint32 k = 0; k < n; ++k)
            s.append(QChar(char16_t(quint8(chars[2 * k]) | (quint8(chars[2 * k + 1]) << 8))));
    } else {
        s = cp1252::decode(chars);
    }
    std::vector<double> dx;
    // With ETO_PDY each advance is an x and y pair of 8 bytes and only the x is kept: for three
    // characters the 24 bytes are read at 0, 8 and 16.
    const quint32 step = (options & ETO_PDY) ? 2 : 1;
    const QByteArrayView dxBytes = r.part(r.u(72), n * 4 * step);
    // Advances are used only when their offset is non-zero and all n of them fit; else dx stays
    // empty.
    if (r.u(72) != 0 && dxBytes.size() == qsizetype(n * 4 * step)) {
        const RecordBytes b(dxBytes);
        dx.reserve(n);
        for (quint32 k = 0; k < n; ++k)
            dx.push_back(b.i32(qsizetype(k * step * 4)));
    }
    std::optional<QRectF> rect;
    // The rectangle goes to textOut only when the options ask for filling or clipping by it.
    if (options & (ETO_OPAQUE | ETO_CLIPPED))
        rect = r.rect(56);
    dc.textOut(r.point(36), s, dx, int(options), rect);
}

// Hands one record to the context, reading its fields at fixed offsets; what cannot be read or
// used calls dc.skipped().
void playRecord(GdiContext& dc, quint32 type, const Record& r)
{
    switch (type) {
    case SETWINDOWEXTEX: dc.setWindowExt(r.sizeAt(8)); break;
    case SETWINDOWORGEX: dc.setWindowOrg(r.point(8)); break;
    case SETVIEWPORTEXTEX: dc.setViewportExt(r.sizeAt(8)); break;
    case SETVIEWPORTORGEX: dc.setViewportOrg(r.point(8)); break;
    case SCALEVIEWPORTEXTEX: dc.scaleViewportExt(r.i(8), r.i(12), r.i(16), r.i(20)); break;
    case SCALEWINDOWEXTEX: dc.scaleWindowExt(r.i(8), r.i(12), r.i(16), r.i(20)); break;
    case SETMAPMODE: dc.setMapMode(r.i(8)); break;
    case SETBKMODE: dc.setBkMode(r.i(8)); break;
    case SETPOLYFILLMODE: dc.setPolyFillMode(r.i(8)); break;
    case SETSTRETCHBLTMODE: dc.setStretchMode(r.i(8)); break;
    case SETTEXTALIGN: dc.setTextAlign(r.i(8)); break;
    case SETTEXTCOLOR: dc.setTextColor(r.color(8)); break;
    case SETBKCOLOR: dc.setBkColor(r.color(8)); break;
    case SETARCDIRECTION: dc.setArcDirection(r.i(8)); break;
    case SETMITERLIMIT: dc.setMiterLimit(r.u(8)); break;
    // Setting the world transform goes through modifyWorldTransform with mode 4, the path
    // MODIFYWORLDTRANSFORM takes with its own mode from 32.
    case SETWORLDTRANSFORM: dc.modifyWorldTransform(xform(r, 8), 4); break;
    case MODIFYWORLDTRANSFORM: dc.modifyWorldTransform(xform(r, 8), r.i(32)); break;
    case SAVEDC: dc.saveDC(); break;
    case RESTOREDC: dc.restoreDC(r.i(8)); break;
    case OFFSETCLIPRGN: dc.offsetClip(r.point(8)); break;
    case EXCLUDECLIPRECT: dc.excludeClipRect(r.rect(8)); break;
    case INTERSECTCLIPRECT: dc.intersectClipRect(r.rect(8)); break;
    case EXTSELECTCLIPRGN: {
        const quint32 bytes = r.u(8);
        const int mode = r.i(12);
        // A region size of zero selects no region in the given mode; a region that cannot be read
        // is skipped, not selected.
        if (bytes == 0)
            dc.selectClip(std::nullopt, mode);
        else if (auto rgn = region(r, 16, bytes))
            dc.selectClip(rgn, mode);
        else
            dc.skipped();
        break;
    }
    case FILLRGN:
    case PAINTRGN: {
        // Both carry the region's size at 24; FILLRGN has a brush index at 28 and its region at
        // 32, PAINTRGN its region at 28 and no brush.
        const auto rgn = region(r, type == FILLRGN ? 32 : 28, r.u(24));
        if (!rgn) {
            dc.skipped();
            break;
        }
        const GdiBrush* brush = type == FILLRGN ? dc.brushAt(r.i(28)) : nullptr;
        // A FILLRGN whose brush is not found draws nothing and is not counted as skipped.
        if (type == FILLRGN && !brush)
            break;
        dc.fillRegion(*rgn, brush);
        break;
    }
    case MOVETOEX: dc.moveTo(r.point(8)); break;
    case LINETO: dc.lineTo(r.point(8)); break;
    case SETPIXELV: dc.setPixel(r.point(8), r.color(16)); break;
    case RECTANGLE: dc.rectangle(r.rect(8)); break;
    case ELLIPSE: dc.ellipse(r.rect(8)); break;
    case ROUNDRECT: dc.roundRect(r.rect(8), r.sizeAt(24)); break;
    case ARC: dc.arc(Arc, r.rect(8), r.point(24), r.point(32)); break;
    case CHORD: dc.arc(Chord, r.rect(8), r.point(24), r.point(32)); break;
    case PIE: dc.arc(Pie, r.rect(8), r.point(24), r.point(32)); break;
    case ARCTO: dc.arc(ArcTo, r.rect(8), r.point(24), r.point(32)); break;
    case ANGLEARC: dc.angleArc(r.point(8), r.u(16), r.d.f32(r.at + 20), r.d.f32(r.at + 24)); break;
    case POLYBEZIER:
    case POLYGON:
    case POLYLINE:
    case POLYBEZIERTO:
    case POLYLINETO:
    case POLYBEZIER16:
    case POLYGON16:
    case POLYLINE16:
    case POLYBEZIERTO16:
    case POLYLINETO16: {
        // The 16-bit types follow the 32-bit ones in the same order, so the comparison separates
        // them.
        const bool small = type >= POLYBEZIER16;
        const QPolygonF poly = points(r, 28, r.u(24), small);
        if (poly.isEmpty()) {
            dc.skipped();
            break;
        }
        // A 16-bit type maps to its 32-bit twin by that order: POLYLINE16 gives 87 - 85 + 2 = 4,
        // POLYLINE.
        switch (small ? type - POLYBEZIER16 + POLYBEZIER : type) {
        case POLYBEZIER: dc.polyBezier(poly, false); break;
        case POLYGON: dc.polygon(poly); break;
        case POLYLINE: dc.polyline(poly); break;
        case POLYBEZIERTO: dc.polyBezier(poly, true); break;
        // Only POLYLINETO reaches the default.
        default: dc.polylineTo(poly); break;
        }
        break;
    }
    case POLYPOLYLINE:
    case POLYPOLYGON:
    case POLYPOLYLINE16:
    case POLYPOLYGON16: {
        const bool small = type >= POLYPOLYLINE16;
        const auto polys = polyPoly(r, small);
        if (polys.empty())
            dc.skipped();
        else if (type == POLYPOLYGON || type == POLYPOLYGON16)
            dc.polyPolygon(polys);
        else
            dc.polyPolyline(polys);
        break;
    }
    case POLYDRAW:
    case POLYDRAW16: {
        const quint32 n = r.u(24);
        const QPolygonF poly = points(r, 28, n, type == POLYDRAW16);
        // One kind byte per point follows the points: three 16-bit points end at 28 + 12 = 40,
        // where the three kinds start.
        const QByteArrayView kinds = r.part(quint32(28 + qsizetype(n) * (type == POLYDRAW16 ? 4 : 8)), n);
        if (poly.isEmpty() || kinds.size() != qsizetype(n)) {
            dc.skipped();
            break;
        }
        dc.polyDraw(poly, std::vector<quint8>(kinds.begin(), kinds.end()));
        break;
    }
    case BEGINPATH: dc.beginPath(); break;
    case ENDPATH: dc.endPath(); break;
    case CLOSEFIGURE: dc.closeFigure(); break;
    case FILLPATH: dc.fillPath(); break;
    case STROKEPATH: dc.strokePath(); break;
    case STROKEANDFILLPATH: dc.strokeAndFillPath(); break;
    case FLATTENPATH: dc.flattenPath(); break;
    case WIDENPATH: dc.widenPath(); break;
    case SELECTCLIPPATH: dc.selectClipPath(r.i(8)); break;
    case ABORTPATH: dc.abortPath(); break;
    case SELECTOBJECT: {
        const quint32 h = r.u(8);
        if (h & StockObject)
            dc.selectStockObject(int(h & ~StockObject));
        else
            dc.selectObject(int(std::min<quint32>(h, 0x7FFFFFFF)));
        break;
    }
    case DELETEOBJECT: dc.deleteObject(int(std::min<quint32>(r.u(8), 0x7FFFFFFF))); break;
    case CREATEPEN:
        // Index at 8, style at 12, width at 16 and colour at 24.
        dc.putObject(r.i(8), GdiPen{r.i(12), double(r.i(16)), r.color(24), false});
        break;
    case EXTCREATEPEN: {
        const quint32 style = r.u(28);
        // Style at 28, width at 32, brush style at 36 and colour at 40; the last flag is true when
        // the style's bits under 0xF0000 are zero.
        GdiPen pen{int(style), double(r.u(32)), r.color(40), (style & 0xF0000) == 0};
        if (r.u(36) == BS_NULL)
            pen.style = PS_NULL;
        dc.putObject(r.i(8), pen);
        break;
    }
    case CREATEBRUSHINDIRECT:
        dc.putObject(r.i(8), GdiBrush{r.i(12), r.color(16), r.i(20), {}});
        break;
    case CREATEDIBPATTERNBRUSHPT:
    case CREATEMONOBRUSH: {
        // A pattern brush holds its decoded bitmap; it is stored even when decoding gave a null
        // image.
        GdiBrush b{BS_DIBPATTERNPT, Qt::black, 0, {}};
        b.pattern = bitmap(dc, r, type);
        dc.putObject(r.i(8), b);
        break;
    }
    case EXTCREATEFONTINDIRECTW: dc.putObject(r.i(8), font(r)); break;
    // A palette is not used in drawing, but GdiOther keeps its index taken.
    case CREATEPALETTE: dc.putObject(r.i(8), GdiOther{}); break;
    case EXTTEXTOUTA: text(dc, r, false); break;
    case EXTTEXTOUTW: text(dc, r, true); break;
    case BITBLT:
    case STRETCHBLT:
    case ALPHABLEND:
    case TRANSPARENTBLT:
        // Shorter records lack the bitmap fields at 84 to 99 that blt reads.
        if (r.size >= 100)
            blt(dc, r, type);
        else
            dc.skipped();
        break;
    case SETDIBITSTODEVICE:
    case STRETCHDIBITS:
        // Records under 76 bytes are skipped before any decoding.
        if (r.size >= 76)
            dibits(dc, r, type);
        else
            dc.skipped();
        break;
    default: dc.skipped(); break;
    }
}

} // namespace

namespace {

// Calls `visit` with each record's type and the record, from the first (the header), while
// `more` allows and until the records end (at the end record or one whose size does not fit).
template <typename More, typename Visit>
void forEachRecord(const RecordBytes& data, More&& more, Visit&& visit)
{
    qsizetype at = 0;
    // Eight bytes are needed for the type and size; `more` is asked before each record, so a
    // budget can end the walk.
    while (at + 8 <= data.size() && more()) {
        const quint32 type = data.u32(at);
        const quint32 size = data.u32(at + 4);
        // A size under 8 would never advance and one not a multiple of 4 or past the data cannot
        // be a record, so both end the walk; the end record ends it without being visited.
        if (size < 8 || size % 4 != 0 || size > quint64(data.size() - at) || type == EOF_)
            return;
        if (!visit(type, Record{data, at, qsizetype(size)}))
            return;
        // Records follow one another with no gap, so the next starts right after this one's size.
        at += qsizetype(size);
    }
}

} // namespace

// Each record is first charged through dc.spendRecord, and playing stops once the context reports
// it has stopped, so a refused budget ends it mid-file.
void playEmf(const RecordBytes& data, GdiContext& dc)
{
    forEachRecord(data, [&] { return dc.spendRecord(); }, [&](quint32 type, const Record& r) {
        if (type != HEADER)
            playRecord(dc, type, r);
        return !dc.stopped();
    });
}

// Totals the JPEG work of every bitmap record without drawing; records are counted from 1, so at
// most Limits::MaxRecords are visited.
qint64 emfJpegWork(const RecordBytes& data)
{
    qint64 work = 0, records = 0;
    forEachRecord(data, [&] { return ++records <= Limits::MaxRecords; }, [&](quint32 type, const Record& r) {
        if (bitmapFields(type) >= 0) {
            const auto [header, bits] = dibParts(r, type);
            work += dibJpegWork(header, bits, false);
        }
        return true;
    });
    return work;
}

} // namespace rir::metafile
