#include "platform/metafile/MetafilePlayer.h"

#include "platform/metafile/GdiContext.h"

#include <QCryptographicHash>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

namespace rir::metafile {

namespace {

std::atomic<qint64> g_playings{0};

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
                    FontAccount* fonts, std::optional<bool> chargeDocument)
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
        dc.chargeDocument(*chargeDocument);
    dc.setDeviceResolution(pxPerMm);
    playEmf(d, dc);
}

void playWmfPicture(const RecordBytes& d, bool placeable, QPainter& painter, const QRectF& target, PlayStats& stats,
                    Edges edges, FontAccount* fonts, std::optional<bool> chargeDocument)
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
        dc.chargeDocument(*chargeDocument);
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
          FontAccount* fonts, bool standIn)
{
    PlayStats local;
    PlayStats& s = stats ? *stats : local;
    s = PlayStats{};
    const Kind kind = kindOf(bytes);
    if (kind == Kind::None)
        return false;
    if (!(target.width() > 0 && target.height() > 0) || !painter.isActive())
        return true;
    // Under a document's account, every playing charges its work to the document's meter and
    // is refused when that passes it, but for a picture drawn before that nothing of it can
    // stand in for; a picture whose first playing the meter refused is not played again.
    QByteArray key;
    std::optional<bool> check;
    if (fonts) {
        key = QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256);
        const auto known = fonts->pictures.constFind(key);
        const bool first = known == fonts->pictures.cend();
        s.drawnBefore = !first && known.value();
        const auto refuse = [&] {
            s.stoppedByLimit = s.refusedByDocument = true;
            s.stoppedBy = DocumentBound;
        };
        if (!first && !known.value()) {
            refuse();
            return true;
        }
        check = first || standIn;
        // Past the meter already: refused before its first record.
        if (*check && fonts->work > Limits::DocumentMeters * Limits::MeterFull) {
            refuse();
            if (first) {
                fonts->pictures.insert(key, false);
                s.firstRefusal = true;
            }
            return true;
        }
    }
    ++g_playings;
    const RecordBytes d(bytes);
    if (kind == Kind::Emf)
        playEmfPicture(d, painter, target, s, edges, fonts, check);
    else
        playWmfPicture(d, kind == Kind::PlaceableWmf, painter, target, s, edges, fonts, check);
    if (fonts && !s.drawnBefore) {
        fonts->pictures.insert(key, !s.refusedByDocument);
        s.firstRefusal = s.refusedByDocument;
    }
    return true;
}

qint64 documentWork(const FontAccount& account)
{
    return account.work;
}

std::shared_ptr<const void> holdDocumentWork(const std::shared_ptr<FontAccount>& account, qint64 work)
{
    if (!account || work <= 0)
        return nullptr;
    return std::shared_ptr<const void>(nullptr, [held = std::weak_ptr<FontAccount>(account), work](const void*) {
        if (const std::shared_ptr<FontAccount> a = held.lock())
            a->work -= work;
    });
}

std::shared_ptr<const void> sharedPlaying(FontAccount& account, const QByteArray& key)
{
    return account.screens.value(key).lock();
}

void sharePlaying(FontAccount& account, const QByteArray& key, const std::shared_ptr<const void>& played)
{
    // Those nothing holds any more are forgotten as new ones come.
    if (account.screens.size() >= 64)
        account.screens.removeIf([](const auto& entry) { return entry.value().expired(); });
    account.screens.insert(key, played);
}

std::vector<std::shared_ptr<const void>> playingsOf(FontAccount& account, const QByteArray& digest)
{
    std::vector<std::shared_ptr<const void>> held;
    const auto found = account.kept.find(digest);
    if (found == account.kept.end())
        return held;
    for (const std::weak_ptr<const void>& one : *found)
        if (std::shared_ptr<const void> kept = one.lock())
            held.push_back(std::move(kept));
    return held;
}

void keepPlaying(FontAccount& account, const QByteArray& digest, const std::shared_ptr<const void>& played)
{
    // Those nothing holds any more are forgotten as new ones come.
    std::vector<std::weak_ptr<const void>>& of = account.kept[digest];
    std::erase_if(of, [](const std::weak_ptr<const void>& one) { return one.expired(); });
    of.push_back(played);
    if (account.kept.size() >= 64)
        account.kept.removeIf([](const auto& entry) {
            return std::all_of(entry.value().begin(), entry.value().end(), [](const auto& one) { return one.expired(); });
        });
}

bool firstTold(FontAccount& account, const QByteArray& what)
{
    if (account.told.contains(what))
        return false;
    account.told.insert(what);
    return true;
}

qint64 Playings()
{
    return g_playings;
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
