// The records of a WMF: 16-bit words, parameters in the reverse order of the calls' arguments.
#include "platform/Cp1252.h"
#include "platform/metafile/GdiContext.h"

namespace rir::metafile {

using namespace gdi;

namespace {

enum : quint16 {
    EOF_ = 0x0000, SETBKCOLOR = 0x0201, SETBKMODE = 0x0102, SETMAPMODE = 0x0103, SETPOLYFILLMODE = 0x0106, SETSTRETCHBLTMODE = 0x0107,
    SETTEXTCOLOR = 0x0209, SETWINDOWORG = 0x020B, SETWINDOWEXT = 0x020C, SETVIEWPORTORG = 0x020D,
    SETVIEWPORTEXT = 0x020E, OFFSETWINDOWORG = 0x020F, SCALEWINDOWEXT = 0x0410, OFFSETVIEWPORTORG = 0x0211,
    SCALEVIEWPORTEXT = 0x0412, LINETO = 0x0213, MOVETO = 0x0214, EXCLUDECLIPRECT = 0x0415,
    INTERSECTCLIPRECT = 0x0416, ARC = 0x0817, ELLIPSE = 0x0418, PIE = 0x081A, RECTANGLE = 0x041B,
    ROUNDRECT = 0x061C, PATBLT = 0x061D, SAVEDC = 0x001E, SETPIXEL = 0x041F, OFFSETCLIPRGN = 0x0220,
    TEXTOUT = 0x0521, POLYGON = 0x0324, POLYLINE = 0x0325, RESTOREDC = 0x0127, SELECTCLIPREGION = 0x012C,
    SELECTOBJECT = 0x012D, SETTEXTALIGN = 0x012E, CHORD = 0x0830, EXTTEXTOUT = 0x0A32, SETDIBTODEV = 0x0D33,
    POLYPOLYGON = 0x0538, DIBBITBLT = 0x0940, DIBSTRETCHBLT = 0x0B41, DIBCREATEPATTERNBRUSH = 0x0142,
    STRETCHDIB = 0x0F43, DELETEOBJECT = 0x01F0, CREATEPALETTE = 0x00F7, CREATEPATTERNBRUSH = 0x01F9,
    CREATEPENINDIRECT = 0x02FA, CREATEFONTINDIRECT = 0x02FB, CREATEBRUSHINDIRECT = 0x02FC,
    CREATEREGION = 0x06FF,
};

// One record's parameters, read as 16-bit words.
struct Params {
    // The record's bytes; the struct only refers to them, so they must outlive every use of it.
    const RecordBytes& d;
    qsizetype at;     // first parameter byte
    qsizetype size;   // parameter bytes
    // Reads the signed word at index i of the parameters, at byte offset at + 2 * i. For example,
    // w(3) reads bytes at + 6 and at + 7.
    qint16 w(int i) const { return d.i16(at + 2 * i); }
    quint16 uw(int i) const { return d.u16(at + 2 * i); }
    quint32 dw(int i) const { return d.u32(at + 2 * i); }
    QColor color(int i) const { return d.color(at + 2 * i); }
    // x is the later word. For example, point(2) takes x from word 3 and y from word 2, matching
    // the reversed argument order.
    QPointF point(int i) const { return QPointF(w(i + 1), w(i)); }   // y first
    // left, top, right, bottom stored as bottom, right, top, left from word i
    QRectF rect(int i) const { return QRectF(QPointF(w(i + 3), w(i + 2)), QPointF(w(i + 1), w(i))); }
    QByteArrayView bytes(qsizetype from, qsizetype n) const { return d.mid(at + from, n); }
    // Compares against the parameter bytes only. The 6-byte record header is not included in size.
    bool has(qsizetype bytes) const { return size >= bytes; }
};

// Reads count (x, y) pairs of 4 bytes each from byte offset byteAt. Unlike point(), x comes first
// here. An empty polygon means either no points or a list that overruns the parameters. For
// example, count 3 at byteAt 2 needs size >= 14.
QPolygonF points(const Params& p, qsizetype byteAt, qsizetype count)
{
    QPolygonF poly;
    if (count <= 0 || byteAt + count * 4 > p.size)
        return poly;
    poly.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        poly.append(QPointF(p.d.i16(p.at + byteAt + 4 * i), p.d.i16(p.at + byteAt + 4 * i + 2)));
    return poly;
}

// The font's words and bytes are read at fixed offsets: height, width and escapement are words 0
// to 2, and weight is word 4. The flags and charset are bytes 10 to 13. Word 3 and bytes 14 to 17
// are not read.
GdiFont readFont(const Params& p)
{
    GdiFont f;
    f.height = p.w(0);
    f.width = p.w(1);
    f.escapement = p.w(2);
    f.weight = p.w(4);
    f.italic = p.d.u8(p.at + 10) != 0;
    f.underline = p.d.u8(p.at + 11) != 0;
    f.strikeOut = p.d.u8(p.at + 12) != 0;
    f.charset = p.d.u8(p.at + 13);
    QByteArray face;
    // The face name takes at most 32 bytes from byte 18. It stops at the first NUL or at the end
    // of the parameters, whichever comes first.
    for (qsizetype i = 18; i < 18 + 32 && i < p.size; ++i) {
        const char c = char(p.d.u8(p.at + i));
        if (c == 0)
            break;
        face.append(c);
    }
    // The name is decoded as CP1252 whatever charset says.
    f.face = cp1252::decode(face);
    return f;
}

// The bitmap (header, colours and bits together) a record holds after its other parameters;
// empty for a record of a function that holds none.
QByteArrayView dibOf(quint16 function, const Params& p)
{
    // at is the byte count of the words that come before the bitmap. DIBBITBLT reads words 0 to 7,
    // which is 16 bytes. DIBSTRETCHBLT reads words 0 to 9 (20 bytes), STRETCHDIB words 0 to 10 (22
    // bytes), and SETDIBTODEV words 0 to 8 (18 bytes).
    qsizetype at = 0;
    switch (function) {
    case DIBBITBLT: at = 16; break;
    case DIBSTRETCHBLT: at = 20; break;
    case STRETCHDIB: at = 22; break;
    case SETDIBTODEV: at = 18; break;
    case DIBCREATEPATTERNBRUSH: at = 4; break;
    default: return {};
    }
    return p.bytes(at, p.size - at);
}

QImage bitmap(GdiContext& dc, QByteArrayView dib)
{
    // The decoder reports each bitmap's pixel and work counts to dc.spendBitmap and gets that
    // call's answer back. This lets the context cap how much bitmap decoding a metafile may cost.
    return decodeDib(dib, {}, true, [&](qint64 pixels, qint64 work) { return dc.spendBitmap(pixels, work); });
}

void drawDib(GdiContext& dc, QByteArrayView dib, QRectF dest, QRectF src, quint32 rop, bool rowsFromBottom)
{
    const QImage img = bitmap(dc, dib);
    // A bitmap that fails to decode counts as a skipped record, and nothing is drawn.
    if (img.isNull()) {
        dc.skipped();
        return;
    }
    // For a bottom-up DIB, a source y counted from the bottom row is turned into a top-based one.
    // For example, with an image height of 100 and source y 10, height 20, the top becomes 70.
    if (rowsFromBottom && dibIsBottomUp(dib))
        src.moveTop(img.height() - src.y() - src.height());
    dc.drawBitmap(img, dest, src, rop);
}

void textOut(GdiContext& dc, QPointF at, QByteArrayView bytes, const std::vector<double>& dx, int options,
             std::optional<QRectF> rect)
{
    // Bytes in the font's character set; the symbol set is mapped by the context.
    dc.textOut(at, cp1252::decode(bytes), dx, options, rect);
}

// Turns one record into calls on the context. Because the parameters are stored in reverse, the
// last argument comes first. Any function not handled here is reported through dc.skipped().
void playRecord(GdiContext& dc, quint16 function, const Params& p)
{
    switch (function) {
    case SETBKCOLOR: dc.setBkColor(p.color(0)); break;
    case SETBKMODE: dc.setBkMode(p.uw(0)); break;
    case SETMAPMODE: dc.setMapMode(p.uw(0)); break;
    case SETPOLYFILLMODE: dc.setPolyFillMode(p.uw(0)); break;
    case SETSTRETCHBLTMODE: dc.setStretchMode(p.uw(0)); break;
    case SETTEXTCOLOR: dc.setTextColor(p.color(0)); break;
    case SETTEXTALIGN: dc.setTextAlign(p.uw(0)); break;
    case SETWINDOWORG: dc.setWindowOrg(p.point(0)); break;
    // The extent is stored height first, so word 1 is the width.
    case SETWINDOWEXT: dc.setWindowExt(QSizeF(p.w(1), p.w(0))); break;
    case SETVIEWPORTORG: dc.setViewportOrg(p.point(0)); break;
    case SETVIEWPORTEXT: dc.setViewportExt(QSizeF(p.w(1), p.w(0))); break;
    case OFFSETWINDOWORG: dc.offsetWindowOrg(p.point(0)); break;
    case OFFSETVIEWPORTORG: dc.offsetViewportOrg(p.point(0)); break;
    // The four words are passed from last to first, so the context receives them in call order.
    case SCALEWINDOWEXT: dc.scaleWindowExt(p.w(3), p.w(2), p.w(1), p.w(0)); break;
    case SCALEVIEWPORTEXT: dc.scaleViewportExt(p.w(3), p.w(2), p.w(1), p.w(0)); break;
    case SAVEDC: dc.saveDC(); break;
    case RESTOREDC: dc.restoreDC(p.w(0)); break;
    case MOVETO: dc.moveTo(p.point(0)); break;
    case LINETO: dc.lineTo(p.point(0)); break;
    case RECTANGLE: dc.rectangle(p.rect(0)); break;
    case ELLIPSE: dc.ellipse(p.rect(0)); break;
    // The rectangle starts at word 2. The corner's width is word 1 and its height is word 0.
    case ROUNDRECT: dc.roundRect(p.rect(2), QSizeF(p.w(1), p.w(0))); break;
    case ARC:
    case CHORD:
    case PIE:
        // The bounding rectangle is words 4 to 7. The point in words 2 and 3 is passed before the
        // point in words 0 and 1.
        dc.arc(function == ARC ? Arc : function == CHORD ? Chord : Pie, p.rect(4), p.point(2), p.point(0));
        break;
    case SETPIXEL: dc.setPixel(p.point(2), p.color(0)); break;
    case POLYGON:
    case POLYLINE: {
        // Word 0 is the point count, and the points follow from byte 2.
        const QPolygonF poly = points(p, 2, p.uw(0));
        if (poly.isEmpty())
            dc.skipped();
        else if (function == POLYGON)
            dc.polygon(poly);
        else
            dc.polyline(poly);
        break;
    }
    case POLYPOLYGON: {
        const int n = p.uw(0);
        // The n point counts occupy words 1 to n, and the points begin after them. For example,
        // with n = 2 and counts 3 and 4, the points start at byte 6. The second polygon then
        // starts at byte 6 + 12 = 18.
        qsizetype at = 2 + 2 * qsizetype(n);
        if (!p.has(at)) {
            dc.skipped();
            break;
        }
        std::vector<QPolygonF> polys;
        for (int i = 0; i < n; ++i) {
            const int count = p.uw(1 + i);
            QPolygonF poly = points(p, at, count);
            // The first polygon that overruns the record ends the list. The polygons read before
            // it are still drawn, and a count of 0 adds an empty polygon.
            if (count > 0 && poly.isEmpty())
                break;
            at += 4 * qsizetype(count);
            polys.push_back(std::move(poly));
        }
        dc.polyPolygon(polys);
        break;
    }
    case EXCLUDECLIPRECT: dc.excludeClipRect(p.rect(0)); break;
    case INTERSECTCLIPRECT: dc.intersectClipRect(p.rect(0)); break;
    case OFFSETCLIPRGN: dc.offsetClip(p.point(0)); break;
    case SELECTCLIPREGION:
        // Region objects are not kept: selecting none (or any) removes the clip.
        dc.selectClip(std::nullopt, RGN_COPY);
        break;
    case TEXTOUT: {
        const int n = p.uw(0);
        // The string is padded to an even length: for example, n = 5 takes 6 bytes. After it come
        // y and then x, so the check needs 4 more bytes.
        const qsizetype padded = (n + 1) & ~1;
        if (!p.has(2 + padded + 4)) {
            dc.skipped();
            break;
        }
        textOut(dc, QPointF(p.d.i16(p.at + 2 + padded + 2), p.d.i16(p.at + 2 + padded)), p.bytes(2, n), {}, 0, std::nullopt);
        break;
    }
    case EXTTEXTOUT: {
        // Words 0 and 1 hold the position, word 2 the length and word 3 the options. The rectangle
        // in words 4 to 7 is present only for the opaque or clipped options, which moves the
        // string from byte 8 to byte 16.
        const int n = p.uw(2);
        const int options = p.uw(3);
        qsizetype at = 8;
        std::optional<QRectF> rect;
        if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
            // This rectangle is read left, top, right, bottom in storage order, unlike rect().
            rect = QRectF(QPointF(p.w(4), p.w(5)), QPointF(p.w(6), p.w(7)));
            at += 8;
        }
        if (!p.has(at + n)) {
            dc.skipped();
            break;
        }
        const QByteArrayView text = p.bytes(at, n);
        // The string's padding is skipped: for example, n = 3 moves on by 4 bytes.
        at += (n + 1) & ~1;
        std::vector<double> dx;
        // The spacing array is used only if all n words fit. Otherwise dx stays empty and no
        // spacing is passed to the context.
        if (p.has(at + 2 * qsizetype(n)) && n > 0) {
            dx.reserve(size_t(n));
            for (int i = 0; i < n; ++i)
                dx.push_back(p.d.i16(p.at + at + 2 * i));
        }
        textOut(dc, p.point(0), text, dx, options, rect);
        break;
    }
    case PATBLT:
        // The fields are x from word 5, y from word 4, width from word 3 and height from word 2.
        // The raster operation is the double word at word 0.
        dc.patBlt(QRectF(p.w(5), p.w(4), p.w(3), p.w(2)), p.dw(0));
        break;
    case DIBBITBLT:
        // Parameters of exactly 18 bytes carry no bitmap. The rectangle is in words 5 to 8, and
        // words 2 to 4 are not read.
        if (p.size == 18) {   // no bitmap: a fill of the brush
            dc.patBlt(QRectF(p.w(8), p.w(7), p.w(6), p.w(5)), p.dw(0));
        } else {
            const QRectF dest(p.w(7), p.w(6), p.w(5), p.w(4));
            // The source uses the destination's width and height, because this record has no
            // separate source size.
            drawDib(dc, dibOf(function, p), dest, QRectF(p.w(3), p.w(2), p.w(5), p.w(4)), p.dw(0), false);
        }
        break;
    case DIBSTRETCHBLT:
        if (p.size == 22) {
            dc.patBlt(QRectF(p.w(10), p.w(9), p.w(8), p.w(7)), p.dw(0));
        } else {
            const QRectF dest(p.w(9), p.w(8), p.w(7), p.w(6));
            drawDib(dc, dibOf(function, p), dest, QRectF(p.w(5), p.w(4), p.w(3), p.w(2)), p.dw(0), false);
        }
        break;
    case STRETCHDIB: {
        const QRectF dest(p.w(10), p.w(9), p.w(8), p.w(7));
        // Words 3 to 6 give the source and words 7 to 10 the destination. Word 2 is not read.
        drawDib(dc, dibOf(function, p), dest, QRectF(p.w(6), p.w(5), p.w(4), p.w(3)), p.dw(0), true);
        break;
    }
    case SETDIBTODEV: {
        const QRectF dest(p.w(8), p.w(7), p.w(6), p.w(5));
        // The source takes the destination's size, and the operation is always SRCCOPY. Words 0 to
        // 2 are not read.
        drawDib(dc, dibOf(function, p), dest, QRectF(p.w(4), p.w(3), p.w(6), p.w(5)), SRCCOPY, true);
        break;
    }
    case SELECTOBJECT: dc.selectObject(p.uw(0)); break;
    case DELETEOBJECT: dc.deleteObject(p.uw(0)); break;
    case CREATEPENINDIRECT:
    case CREATEBRUSHINDIRECT:
    case CREATEFONTINDIRECT:
    case DIBCREATEPATTERNBRUSH:
    case CREATEPATTERNBRUSH:
    case CREATEPALETTE:
    case CREATEREGION: {
        // An object takes the lowest free slot of the table, whatever it is.
        const int slot = dc.freeSlot();
        // A negative slot means the table has no room. The record is then skipped and no object is
        // stored.
        if (slot < 0) {
            dc.skipped();
            break;
        }
        // Kinds that are not built here still take their slot as GdiOther, so later objects
        // receive the same slot numbers.
        GdiObject object = GdiOther{};
        if (function == CREATEPENINDIRECT) {
            // The style is word 0, the width is word 1 and the colour starts at word 3. Word 2 is
            // not read.
            object = GdiPen{p.uw(0), double(p.w(1)), p.color(3), false};
        } else if (function == CREATEBRUSHINDIRECT) {
            object = GdiBrush{p.uw(0), p.color(1), p.uw(3), {}};
        } else if (function == CREATEFONTINDIRECT) {
            object = readFont(p);
        } else if (function == DIBCREATEPATTERNBRUSH && p.uw(0) != BS_PATTERN) {
            GdiBrush b{BS_DIBPATTERNPT, Qt::black, 0, {}};
            b.pattern = bitmap(dc, dibOf(function, p));
            object = b;
        }
        dc.putObject(slot, std::move(object));
        break;
    }
    default: dc.skipped(); break;
    }
}

} // namespace

namespace {

// Calls `visit` with each record's function and parameters, from `at`, while `more` allows and
// until the records end (at the end record or one whose size does not fit).
template <typename More, typename Visit>
void forEachRecord(const RecordBytes& data, qsizetype at, More&& more, Visit&& visit)
{
    // Each record begins with a 6-byte header: a 32-bit size counted in words, then the function
    // number.
    while (at + 6 <= data.size() && more()) {
        const qint64 words = data.u32(at);
        const quint16 function = data.u16(at + 4);
        // A size below 3 words cannot hold even the header. A record running past the end of the
        // data, or the EOF_ function, ends the walk.
        if (words < 3 || words * 2 > data.size() - at || function == EOF_)
            return;
        if (!visit(function, Params{data, at + 6, qsizetype(words * 2 - 6)}))
            return;
        // The walk advances by the whole record. For example, a size of 5 words moves on by 10
        // bytes, leaving 4 parameter bytes.
        at += qsizetype(words * 2);
    }
}

} // namespace

void playWmf(const RecordBytes& data, qsizetype at, GdiContext& dc)
{
    // Each record is first charged to the context's record budget. The walk stops once that budget
    // is refused or the context reports that it has stopped.
    forEachRecord(data, at, [&] { return dc.spendRecord(); }, [&](quint16 function, const Params& p) {
        playRecord(dc, function, p);
        return !dc.stopped();
    });
}

qint64 wmfJpegWork(const RecordBytes& data, qsizetype at)
{
    qint64 work = 0, records = 0;
    // Walks the same records as playWmf without drawing anything, adding up the JPEG decoding work
    // of each record's bitmap. Records are counted before each visit, so at most
    // Limits::MaxRecords records are examined.
    forEachRecord(data, at, [&] { return ++records <= Limits::MaxRecords; }, [&](quint16 function, const Params& p) {
        work += dibJpegWork(dibOf(function, p), {}, true);
        return true;
    });
    return work;
}

} // namespace rir::metafile
