// The device context the metafile records are played on: the state that records set (mapping
// mode, window, viewport, world transform, selected pen, brush and font, colours, modes,
// clipping, the current position and the path being built), the object table, the stack of
// saved states, and the drawing operations in logical coordinates.
//
// Geometry is mapped from logical coordinates to the "base" space of the picture (reference
// device pixels for EMF, the picture's pixels at 96 dpi for WMF) by this context; the painter
// maps base space onto the target once for the whole playing. Paths and clip outlines are kept
// in base space, as the device keeps them in device units.
#pragma once

#include "platform/metafile/MetafilePlayer.h"

#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRawFont>
#include <QSet>
#include <QTransform>

#include <functional>
#include <memory>
#include <initializer_list>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>
#include <vector>

class QPainter;

namespace rir::metafile {

// Values the records use.
namespace gdi {
enum MapMode { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };
enum BkMode { TRANSPARENT = 1, OPAQUE = 2 };
enum PolyFill { ALTERNATE = 1, WINDING = 2 };
enum PenStyle { PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME, PS_USERSTYLE, PS_ALTERNATE };
enum BrushStyle { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6 };
enum ArcKind { Arc, Chord, Pie, ArcTo };
enum RegionMode { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };
constexpr int TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr int ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000;
constexpr int AD_CLOCKWISE = 2;
constexpr quint32 SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, NOTSRCCOPY = 0x00330008,
                  PATCOPY = 0x00F00021, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062, SRCINVERT = 0x00660046;
} // namespace gdi

// A font's glyph outlines at the layout size.
struct FontOutlines {
    QRawFont raw;
    std::unordered_map<char16_t, QPainterPath> glyphs;
    // The outlines kept of all the fonts they are kept with (null: of this font alone).
    qint64* held = nullptr;
    // The outline of a character, or null when the font has no glyph for it.
    const QPainterPath* glyph(QChar c);
};

// The fonts a document's pictures made (or one playing's): their keys, counted against
// Limits::MaxFonts, and (a document's) their outlines, at most MaxKeptGlyphs glyphs together.
// A document's also holds its pictures' meter of work: the work of the playings whose
// results are kept (each given back when what it made goes), and each picture played so far
// by the digest of its bytes (true: drawn within the meter; false: refused by it); the images
// its pictures were played into for the screen, by digest and size, shared while a place
// holds them; what each picture's playings made that something holds, by the digest of its
// bytes (drawn scaled where the meter refuses a playing of it); and what was said of them.
struct FontAccount {
    static constexpr qint64 MaxKeptGlyphs = 16384;
    qint64 made = 0;
    QSet<QString> keys;
    std::unordered_map<QString, FontOutlines> outlines;
    qint64 glyphsHeld = 0;
    qint64 work = 0;
    QHash<QByteArray, bool> pictures;
    QHash<QByteArray, std::weak_ptr<const void>> screens;
    QHash<QByteArray, std::vector<std::weak_ptr<const void>>> kept;   // by digest
    QSet<QByteArray> told;
};

// The bound a playing the document's meter refused stopped at, in words.
inline constexpr const char* DocumentBound = "work of the document's metafile pictures";

struct GdiPen {
    int style = gdi::PS_SOLID;     // the whole style word: kind, end cap, join, geometric flag
    double width = 0;              // logical units; 0 is one device pixel
    QColor color = Qt::black;
    bool cosmetic = false;
};

struct GdiBrush {
    int style = gdi::BS_SOLID;
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
};

struct GdiFont {
    double height = -12;           // logical units: negative is the character height, positive the cell
    double width = 0;
    int escapement = 0;            // tenths of a degree
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 0;
    QString face;
};

struct GdiOther {};   // palettes, regions and brushes this player does not draw: they hold a slot

using GdiObject = std::variant<std::monostate, GdiPen, GdiBrush, GdiFont, GdiOther>;

class GdiContext {
public:
    // `baseToTarget` maps base space onto the painter's target; `wmf` picks the playing rules
    // of the two formats (see the mapping of modes); `fonts` is the document's account of
    // fonts made (null: the playing keeps its own).
    GdiContext(QPainter& painter, const QRectF& target, const QTransform& baseToTarget, bool wmf,
               int objectSlots, PlayStats& stats, Edges edges = Edges::Smooth, FontAccount* fonts = nullptr);
    ~GdiContext();
    GdiContext(const GdiContext&) = delete;
    GdiContext& operator=(const GdiContext&) = delete;

    // ---- budgets: false (and the playing marked as stopped) when the budget is spent ----
    bool spendRecord();
    bool spendPoints(qint64 n);
    bool spendPixels(qint64 n);
    // A bitmap's pixels, and for one that holds a JPEG file the work of decoding it.
    bool spendBitmap(qint64 pixels, qint64 jpegWork);
    bool spendChars(qint64 n);
    // The device pixels a drawing with these bounds (base space) covers within the target at
    // the most: the bounds for a fill, their outline times the pen's width for a stroke.
    bool spendCoverage(const QRectF& bounds, bool filled, double penWidth = 0);
    // The rows a shape's outline crosses in device pixels beyond the two of a simple shape
    // (its control polygon), for a fill and for a stroke with a pen of this width (base space;
    // negative: none).
    bool spendOutline(const QPainterPath& shape, bool filled, double penWidth);
    bool stopped() const { return m_stats.stoppedByLimit; }
    // Every playing under a document's account charges its work to the document's meter,
    // and is refused when that passes the meter (`check`: all but the playing of a picture
    // drawn before that nothing of it can stand in for).
    void chargeDocument(bool check)
    {
        m_chargeDocument = true;
        m_checkDocument = check;
    }
    void drawn() { ++m_stats.drawn; }
    void skipped() { ++m_stats.skipped; }

    // ---- state ----
    void setMapMode(int mode);
    void setWindowOrg(QPointF p);
    void setWindowExt(QSizeF s);
    void setViewportOrg(QPointF p);
    // The frame a WMF is played into: its viewport, which its own records do not move.
    void setViewportExtForFrame(QSizeF s);
    void setViewportExt(QSizeF s);
    void offsetWindowOrg(QPointF d) { setWindowOrg(m_dc.winOrg + d); }
    void offsetViewportOrg(QPointF d) { setViewportOrg(m_dc.vpOrg + d); }
    void scaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void scaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    // World transform (EMF): set, or combined with mode 1 identity, 2 left, 3 right, 4 set.
    void modifyWorldTransform(const QTransform& t, int mode);
    // Reference device: pixels per millimetre of the device the picture was made for.
    void setDeviceResolution(QSizeF pixelsPerMm) { m_pxPerMm = pixelsPerMm; updateMapping(); }
    void setTextColor(QColor c) { m_dc.textColor = c; }
    void setBkColor(QColor c) { m_dc.bkColor = c; }
    void setBkMode(int m) { m_dc.bkMode = m; }
    void setPolyFillMode(int m) { m_dc.polyFill = m; }
    void setTextAlign(int a) { m_dc.textAlign = a; }
    void setArcDirection(int d) { m_dc.arcDirection = d; }
    void setStretchMode(int m) { m_dc.stretchMode = m; }
    void setMiterLimit(double m) { if (m >= 1 && m <= 100) m_dc.miterLimit = m; }

    // ---- objects ----
    int freeSlot() const;     // the lowest free slot (WMF), -1 when the table is full
    void putObject(int slot, GdiObject object);
    void selectObject(int slot);
    void selectStockObject(int index);
    void deleteObject(int slot);

    // ---- saved states ----
    void saveDC();
    void restoreDC(int which);   // negative: relative to the top; positive: the state with that number

    // ---- drawing, in logical coordinates ----
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const QPolygonF& points);
    void polylineTo(const QPolygonF& points);
    void polygon(const QPolygonF& points);
    void polyPolygon(const std::vector<QPolygonF>& polygons);
    void polyPolyline(const std::vector<QPolygonF>& lines);
    void polyBezier(const QPolygonF& points, bool fromCurrent);
    // Points with their kinds: 1 close figure (with the others), 2 line to, 4 Bezier to, 6 move to.
    void polyDraw(const QPolygonF& points, const std::vector<quint8>& kinds);
    void rectangle(QRectF r);
    void roundRect(QRectF r, QSizeF corner);
    void ellipse(QRectF r);
    void arc(int kind, QRectF box, QPointF start, QPointF end);
    void angleArc(QPointF center, double radius, double startDeg, double sweepDeg);
    void setPixel(QPointF p, QColor c);
    // Text at `p` (or the current position); `dx` holds each character's advance in logical
    // units (empty: the font's own); `rect` the opaque or clipping rectangle of the options.
    void textOut(QPointF p, const QString& text, const std::vector<double>& dx, int options,
                 std::optional<QRectF> rect);
    // A bitmap's part `src` (pixels, top-left origin) stretched onto `dest` (logical units,
    // negative sides mirror).
    void drawBitmap(const QImage& image, QRectF dest, QRectF src, quint32 rop);
    // A rectangle filled by a raster operation without a source (the brush, black or white).
    void patBlt(QRectF r, quint32 rop);
    // A region (base-space outline) filled with a brush, or with the selected one.
    void fillRegion(const QPainterPath& region, const GdiBrush* brush);
    // A brush from the object table, or null when the slot holds none.
    const GdiBrush* brushAt(int slot) const;

    // ---- clipping ----
    void intersectClipRect(QRectF r);
    void excludeClipRect(QRectF r);
    void offsetClip(QPointF d);
    // `region` in base space; an empty optional with RGN_COPY removes the clip.
    void selectClip(std::optional<QPainterPath> region, int mode);
    // Maps a device-unit rectangle list (EMF region data) to a base-space outline.
    static QPainterPath regionOutline(const std::vector<QRectF>& rects);

    // ---- paths ----
    void beginPath();
    void endPath() { m_dc.inPath = false; }
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void flattenPath();
    void widenPath();
    void selectClipPath(int mode);

private:
    struct DcState {
        int mapMode = gdi::MM_TEXT;
        QPointF winOrg, vpOrg;
        QSizeF winExt{1, 1}, vpExt{1, 1};
        QTransform world;
        GdiPen pen;
        GdiBrush brush;
        GdiFont font;
        QColor textColor = Qt::black, bkColor = Qt::white;
        int bkMode = gdi::OPAQUE;
        int polyFill = gdi::ALTERNATE;
        int textAlign = 0;
        int arcDirection = 1;
        int stretchMode = 1;             // 4: halftone (smooth)
        double miterLimit = 10;
        QPointF current;                 // base space
        std::optional<QPainterPath> clip;   // base space
        QPainterPath path;               // base space
        bool inPath = false;
        bool hasPath = false;
    };

    bool spend(qint64& used, qint64 n, qint64 limit, const char* what);
    // Compares the edges of the outlines a clip operation combines: false (and the playing
    // stopped) when their crossings or the comparisons pass the picture's bounds.
    bool spendClipEdges(std::initializer_list<const QPainterPath*> outlines);
    void updateMapping();
    QPointF map(QPointF p) const { return m_toBase.map(p); }
    double lengthScale() const;          // logical to base, along both axes
    QPen qpen() const;
    // One pixel of the screen in base units: the size that pens thinner than that, hatch
    // lines and single pixels take, so that on paper they keep the look they have on screen.
    double screenPixel() const;
    // Fills `shape` (base space) with a hatched brush drawn as lines a screen pixel wide and
    // eight screen pixels apart; false, drawing nothing, for any other brush or on the screen
    // itself (where the brush's own pattern is that size).
    bool fillHatch(const QPainterPath& shape, const GdiBrush& brush);
    QBrush qbrush(const GdiBrush& b) const;
    Qt::FillRule fillRule() const;
    void applyClip();
    // Draws a base-space outline with the selected pen and (when `fill`) brush, or adds it to
    // the path being built.
    void draw(const QPainterPath& base, bool fill);
    // Polygons (closed and filled) or lines, drawn as one outline.
    void polyPoly(const std::vector<QPolygonF>& parts, bool closed);
    QPainterPath arcPath(int kind, QRectF box, QPointF start, QPointF end) const;
    void setClip(std::optional<QPainterPath> clip);
    // A font's glyph outlines at the layout size: those the document's account keeps, else
    // read once per thread (the last 32 fonts).
    FontOutlines& outlines(const QFont& font);
    static QString fontKey(const QFont& font);
    // Counts a font the playing (or the document's pictures) has not drawn with before as
    // made.
    bool spendFont(const QFont& font);

    QPainter& m_p;
    QTransform m_painterBase;   // base space to the painter's device
    QRectF m_target;
    QRectF m_whole;   // the target in base space: the area with no clip
    QRectF m_targetDevice;   // the target in the painter's device pixels
    double m_devicePerScreen = 1;   // device pixels of one screen pixel (at least 1)
    bool m_wmf;
    PlayStats& m_stats;
    qint64 m_records = 0, m_points = 0, m_pixels = 0, m_chars = 0, m_covered = 0;
    qint64 m_crossings = 0, m_comparisons = 0, m_clipPixels = 0, m_glyphElements = 0, m_shapes = 0;
    qint64 m_outlineRows = 0, m_jpegWork = 0;
    // The fonts made: the document's account, else the playing's own.
    std::unique_ptr<FontAccount> m_ownFonts;
    FontAccount* m_fonts;
    qint64 m_work = 0;   // the one meter (Limits::MeterFull), and each kind's share of it
    bool m_chargeDocument = false;
    bool m_checkDocument = false;
    std::vector<std::pair<const char*, qint64>> m_shares;
    QSizeF m_pxPerMm{96 / 25.4, 96 / 25.4};
    DcState m_dc;
    QTransform m_toBase;
    std::vector<DcState> m_saved;
    std::vector<GdiObject> m_objects;
    int m_tableSize = 0;
    std::set<int> m_freeSlots;
};

// Little-endian fields of a record; a field past the end reads as zero (callers check sizes
// first where a zero would mislead).
class RecordBytes {
public:
    explicit RecordBytes(QByteArrayView d) : m_d(d) {}
    qsizetype size() const { return m_d.size(); }
    QByteArrayView view() const { return m_d; }
    QByteArrayView mid(qsizetype at, qsizetype n) const
    {
        if (at < 0 || n < 0 || at > m_d.size() || n > m_d.size() - at)
            return {};
        return m_d.sliced(at, n);
    }
    quint8 u8(qsizetype at) const { return at >= 0 && at < m_d.size() ? quint8(m_d[at]) : 0; }
    quint16 u16(qsizetype at) const { return quint16(u8(at) | (u8(at + 1) << 8)); }
    qint16 i16(qsizetype at) const { return qint16(u16(at)); }
    quint32 u32(qsizetype at) const { return quint32(u16(at)) | (quint32(u16(at + 2)) << 16); }
    qint32 i32(qsizetype at) const { return qint32(u32(at)); }
    float f32(qsizetype at) const;
    // A COLORREF: red, green, blue bytes.
    QColor color(qsizetype at) const { return QColor(u8(at), u8(at + 1), u8(at + 2)); }

private:
    QByteArrayView m_d;
};

// A device-independent bitmap: its header (with the colour table) and its bits, as the bitmap
// records carry them; `packed` when the bits follow the colour table in `header` itself.
// `spend` is asked for the bitmap's pixel count, and for bits that are a JPEG file the work of
// decoding it (0 otherwise), before anything is decoded. With `alpha`, a 32-bit bitmap keeps
// its (premultiplied) alpha channel. Null when it does not decode, is larger than the bounds or
// the budget refuses it.
using BitmapMeter = std::function<bool(qint64 pixels, qint64 jpegWork)>;
QImage decodeDib(QByteArrayView header, QByteArrayView bits, bool packed, const BitmapMeter& spend, bool alpha = false);
// The work of decoding the JPEG file a bitmap holds (0 when it holds none), as decodeDib asks it.
qint64 dibJpegWork(QByteArrayView header, QByteArrayView bits, bool packed);
// Whether the DIB's rows run from the bottom up (the usual form), which turns source rows round.
bool dibIsBottomUp(QByteArrayView header);

// The record loops of the two formats, from the first record after the header.
void playWmf(const RecordBytes& data, qsizetype firstRecord, GdiContext& dc);
void playEmf(const RecordBytes& data, GdiContext& dc);
// The work of decoding the JPEG files the records' bitmaps hold (dibJpegWork), all together.
qint64 wmfJpegWork(const RecordBytes& data, qsizetype firstRecord);
qint64 emfJpegWork(const RecordBytes& data);

} // namespace rir::metafile
