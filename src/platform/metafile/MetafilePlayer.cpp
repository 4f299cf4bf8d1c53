#include "platform/metafile/MetafilePlayer.h"

#include "platform/metafile/GdiContext.h"

#include <QCryptographicHash>
#include <QPainter>

#include <cmath>

namespace rir::metafile {

namespace {

constexpr quint32 PlaceableKey = 0x9AC6CDD7u;
constexpr qsizetype PlaceableHeader = 22, StandardHeader = 18;

// Where a WMF's records start: past the placeable header and the standard header's words.
qsizetype firstWmfRecord(const RecordBytes& d, bool placeable)
{
    const qsizetype at = placeable ? PlaceableHeader : 0;
    return at + qsizetype(d.u16(at + 2)) * 2;
}

// The transform that puts `frame` (base space) onto `target`.
QTransform frameToTarget(const QRectF& frame, const QRectF& target)
{
    return QTransform::fromTranslate(-frame.x(), -frame.y())
        * QTransform::fromScale(target.width() / frame.width(), target.height() / frame.height())
        * QTransform::fromTranslate(target.x(), target.y());
}

void playEmfPicture(const RecordBytes& d, QPainter& painter, const QRectF& target, PlayStats& stats, Edges edges,
                    FontAccount* fonts, bool chargeDocument)
{
    // The frame is in hundredths of millimetres; the reference device's size in pixels and
    // millimetres gives its resolution.
    QSizeF pxPerMm(96 / 25.4, 96 / 25.4);
    const double devW = d.i32(72), devH = d.i32(76), mmW = d.i32(80), mmH = d.i32(84);
    if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0)
        pxPerMm = QSizeF(devW / mmW, devH / mmH);
    QRectF frame(QPointF(d.i32(24) * pxPerMm.width() / 100, d.i32(28) * pxPerMm.height() / 100),
                 QPointF(d.i32(32) * pxPerMm.width() / 100, d.i32(36) * pxPerMm.height() / 100));
    frame = frame.normalized();
    if (!(frame.width() > 0 && frame.height() > 0))
        frame = QRectF(QPointF(d.i32(8), d.i32(12)), QPointF(d.i32(16), d.i32(20))).normalized();
    if (!(frame.width() > 0 && frame.height() > 0))
        return;
    GdiContext dc(painter, target, frameToTarget(frame, target), false, d.u16(56), stats, edges, fonts);
    if (chargeDocument)
        dc.chargeDocument();
    dc.setDeviceResolution(pxPerMm);
    playEmf(d, dc);
}

void playWmfPicture(const RecordBytes& d, bool placeable, QPainter& painter, const QRectF& target, PlayStats& stats,
                    Edges edges, FontAccount* fonts, bool chargeDocument)
{
    // The picture's window: the placeable header's box, else the target's own size until the
    // records set one. Base space is the target's size at the painter's scale.
    QRectF window(QPointF(0, 0), target.size());
    const qsizetype at = placeable ? PlaceableHeader : 0;
    if (placeable)
        window = QRectF(QPointF(d.i16(6), d.i16(8)), QPointF(d.i16(10), d.i16(12)));
    const int objects = d.u16(at + 10);
    const QRectF base(QPointF(0, 0), target.size());
    GdiContext dc(painter, target, frameToTarget(base, target), true, objects, stats, edges, fonts);
    if (chargeDocument)
        dc.chargeDocument();
    if (window.width() != 0 && window.height() != 0) {
        dc.setWindowOrg(window.topLeft());
        dc.setWindowExt(window.size());
    }
    dc.setViewportExtForFrame(base.size());
    playWmf(d, firstWmfRecord(d, placeable), dc);
}

} // namespace

Kind kindOf(const QByteArray& bytes)
{
    const RecordBytes d(bytes);
    if (d.size() >= PlaceableHeader + StandardHeader && d.u32(0) == PlaceableKey)
        return Kind::PlaceableWmf;
    if (d.size() >= 88 && d.u32(0) == 1 && d.u32(40) == 0x464D4520u)
        return Kind::Emf;
    if (d.size() >= StandardHeader && (d.u16(0) == 1 || d.u16(0) == 2) && d.u16(2) == 9)
        return Kind::Wmf;
    return Kind::None;
}

bool play(const QByteArray& bytes, QPainter& painter, const QRectF& target, PlayStats* stats, Edges edges,
          FontAccount* fonts)
{
    PlayStats local;
    PlayStats& s = stats ? *stats : local;
    s = PlayStats{};
    const Kind kind = kindOf(bytes);
    if (kind == Kind::None)
        return false;
    if (!(target.width() > 0 && target.height() > 0) || !painter.isActive())
        return true;
    // Under a document's account, the first playing of a picture charges its work to the
    // document's meter; a picture that meter refused is not played again.
    QByteArray key;
    bool charge = false;
    if (fonts) {
        key = QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256);
        const auto known = fonts->pictures.constFind(key);
        if (known != fonts->pictures.cend() && !known.value()) {
            s.stoppedByLimit = s.refusedByDocument = true;
            s.stoppedBy = "work of the document's metafile pictures";
            return true;
        }
        charge = known == fonts->pictures.cend();
    }
    const RecordBytes d(bytes);
    if (kind == Kind::Emf)
        playEmfPicture(d, painter, target, s, edges, fonts, charge);
    else
        playWmfPicture(d, kind == Kind::PlaceableWmf, painter, target, s, edges, fonts, charge);
    if (charge) {
        fonts->pictures.insert(key, !s.refusedByDocument);
        s.firstRefusal = s.refusedByDocument;
    }
    return true;
}

qint64 jpegWork(const QByteArray& bytes)
{
    const Kind kind = kindOf(bytes);
    const RecordBytes d(bytes);
    if (kind == Kind::Emf)
        return emfJpegWork(d);
    return kind == Kind::None ? 0 : wmfJpegWork(d, firstWmfRecord(d, kind == Kind::PlaceableWmf));
}

} // namespace rir::metafile
