#include "platform/imaging/PrintPictures.h"

#include "platform/imaging/ImageCodecs.h"
#include "platform/printing/PagePicture.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace rir {

namespace {

thread_local PrintPictures* t_current = nullptr;

int kilobytes(const QImage& image)
{
    return int(std::min<qint64>(image.sizeInBytes() / 1024 + 1, PrintPictures::MaxKeptBytes / 1024 + 1));
}

// `source` reduced to `pixels`. A picture of a colour table (the screen keeps one as it is) is
// reduced through its table, each pixel of the result the average of the pixels that fall in
// it, without a 32-bit copy of the whole picture first; any other is scaled smoothly.
QImage reduced(const QImage& source, QSize pixels)
{
    const QImage::Format format = source.format();
    const bool indexed =
        format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    if (!indexed || pixels.width() > source.width() || pixels.height() > source.height() || pixels.isEmpty())
        return source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QList<QRgb> table = imagecodecs::wholeColorTable(source.colorTable(), 1 << source.depth());
    for (QRgb& entry : table)
        entry = qPremultiply(entry);
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const int w = source.width(), h = source.height(), W = pixels.width(), H = pixels.height();
    std::vector<int> column(std::size_t(w), 0);
    std::vector<int> columns(std::size_t(W), 0);   // the source columns of each target column
    for (int x = 0; x < w; ++x) {
        column[std::size_t(x)] = int(qint64(x) * W / w);
        ++columns[std::size_t(column[std::size_t(x)])];
    }
    std::vector<quint64> sums(std::size_t(W) * 4, 0);
    int row = 0, rows = 0;
    const auto flush = [&] {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        for (int x = 0; x < W; ++x) {
            const quint64 n = quint64(columns[std::size_t(x)]) * quint64(rows);
            const quint64* sum = &sums[std::size_t(x) * 4];
            line[x] = qRgba(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n), int(sum[3] / n));
        }
        std::fill(sums.begin(), sums.end(), 0);
        rows = 0;
    };
    for (int y = 0; y < h; ++y) {
        const int target = int(qint64(y) * H / h);
        if (target != row) {
            flush();
            row = target;
        }
        ++rows;
        const uchar* bits = source.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int index = format == QImage::Format_Indexed8 ? bits[x]
                : format == QImage::Format_Mono                 ? (bits[x >> 3] >> (7 - (x & 7))) & 1
                                                                : (bits[x >> 3] >> (x & 7)) & 1;
            const QRgb c = table[index];
            quint64* sum = &sums[std::size_t(column[std::size_t(x)]) * 4];
            sum[0] += quint64(qRed(c));
            sum[1] += quint64(qGreen(c));
            sum[2] += quint64(qBlue(c));
            sum[3] += quint64(qAlpha(c));
        }
    }
    flush();
    return out;
}

// A count with its thousands set apart ("24,000,000").
QString grouped(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > (n < 0 ? 1 : 0); at -= 3)
        digits.insert(at, u',');
    return digits;
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1 x %2 px").arg(size.width()).arg(size.height());
}

} // namespace

PrintPictures::PrintPictures()
    : m_kept(int(MaxKeptBytes / 1024)), m_decoded(int(MaxDecodedBytes / 1024)), m_failed(MaxFailures)
{
}

PrintPictures::~PrintPictures() = default;

QImage PrintPictures::picture(const QByteArray& key, const std::function<QImage()>& make, bool forThePage)
{
    if (const QImage* kept = m_kept.object(key)) {
        ++m_shared;
        if (forThePage)
            m_forThePage.insert(key, m_page);
        return *kept;
    }
    QImage made = make();
    ++m_made;
    if (!made.isNull()) {
        m_kept.insert(key, new QImage(made), kilobytes(made));
        m_madeByItem.append(key);
        if (forThePage)
            m_forThePage.insert(key, m_page);
    }
    return made;
}

QImage PrintPictures::scaled(const QImage& source, QSize pixels, quint64 form)
{
    QByteArray of;
    {
        QDataStream s(&of, QIODevice::Append);
        s << source.cacheKey() << quint64(form);
    }
    const auto keyOf = [&of](const char* what, QSize size) {
        QByteArray key(what);
        key += of;
        QDataStream s(&key, QIODevice::Append);
        s << size;
        return key;
    };
    const QByteArray wanted = keyOf("scaled", pixels);
    if (const QImage* kept = m_kept.object(wanted)) {
        ++m_shared;
        return *kept;
    }
    QList<QPair<QSize, QByteArray>>& sizes = m_sizes[of];
    // What was made is remembered by its size; a size is made once while it is kept.
    const auto make = [&](const QImage& from, QSize size, const QByteArray& key) {
        const QImage made = picture(key, [&] {
            if (!takePixels(qint64(size.width()) * size.height(),
                            QStringLiteral("a picture of %1 reduced to %2").arg(sizeText(source.size()), sizeText(size))))
                return QImage();
            m_pixelsRead += qint64(from.width()) * from.height();
            return reduced(from, size);
        });
        if (!made.isNull() && !std::any_of(sizes.begin(), sizes.end(), [&](const auto& s) { return s.second == key; }))
            sizes.append({size, key});
        return made;
    };
    // The smallest picture made of this source that is at least as large.
    QImage from = source;
    for (qsizetype i = 0; i < sizes.size();) {
        const auto& [size, key] = sizes[i];
        const QImage* kept = m_kept.object(key);
        if (!kept) {
            sizes.removeAt(i);
            continue;
        }
        if (size.width() >= pixels.width() && size.height() >= pixels.height() &&
            qint64(size.width()) * size.height() < qint64(from.width()) * from.height())
            from = *kept;
        ++i;
    }
    // Halved, side by side, while a side is twice as large as asked or more.
    while (!pixels.isEmpty() && (from.width() >= 2 * pixels.width() || from.height() >= 2 * pixels.height())) {
        const QSize half(from.width() >= 2 * pixels.width() ? (from.width() + 1) / 2 : from.width(),
                         from.height() >= 2 * pixels.height() ? (from.height() + 1) / 2 : from.height());
        from = make(from, half, keyOf("halved", half));
        if (from.isNull())
            return from;
    }
    if (from.size() == pixels)
        return from;
    return make(from, pixels, wanted);
}

bool PrintPictures::startItem()
{
    m_decodedByItem.clear();
    m_madeByItem.clear();
    m_itemPixels = 0;
    m_itemControls = 0;
    m_itemPages = 0;
    m_refusal.clear();
    // An item begins only while the print as a whole has room left for it: the items before
    // it may have taken all it may make of one kind.
    const auto full = [this](qint64 made, qint64 limit, const QString& what) {
        if (made < limit)
            return false;
        m_refusal = QStringLiteral("takes the print as a whole past its limit of %1 %2: the items before it took "
                                   "all of them")
                        .arg(grouped(limit), what);
        return true;
    };
    return !full(m_pagesMade, PrintPages, QStringLiteral("pages")) &&
           !full(m_controlsMade, PrintControls, QStringLiteral("controls for paper")) &&
           !full(m_pixelsMade, PrintPixels, QStringLiteral("pixels of pictures for paper"));
}

bool PrintPictures::takePixels(qint64 pixels, const QString& what)
{
    if (refused())
        return false;
    if (pixels > ItemPixels - m_itemPixels) {
        m_refusal = QStringLiteral("makes more than %1 pixels of pictures for paper: after %2 of them, %3 would take %4 "
                                   "more")
                        .arg(grouped(ItemPixels), grouped(m_itemPixels), what, grouped(pixels));
        return false;
    }
    // Each item within its share, the print as a whole may still be too costly.
    if (pixels > PrintPixels - m_pixelsMade) {
        m_refusal = QStringLiteral("takes the print as a whole past its limit of %1 pixels of pictures for paper: after "
                                   "%2 of them in the print (%3 for this item), %4 would take %5 more")
                        .arg(grouped(PrintPixels), grouped(m_pixelsMade), grouped(m_itemPixels), what, grouped(pixels));
        return false;
    }
    m_itemPixels += pixels;
    m_pixelsMade += pixels;
    return true;
}

bool PrintPictures::takeControl()
{
    if (refused())
        return false;
    if (m_itemControls >= ItemControls) {
        m_refusal = QStringLiteral("makes more than %1 controls for paper").arg(grouped(ItemControls));
        return false;
    }
    return takeOne(m_controlsMade, m_itemControls, PrintControls, "controls for paper");
}

bool PrintPictures::takePage()
{
    return !refused() && takeOne(m_pagesMade, m_itemPages, PrintPages, "pages");
}

bool PrintPictures::takeOne(qint64& made, qint64& ofItem, qint64 limit, const char* what)
{
    if (made >= limit) {
        // The item has made some of them and wants one more than the print has left.
        m_refusal = ofItem == 0
            ? QStringLiteral("takes the print as a whole past its limit of %1 %2: the items before it took all of "
                             "them")
                  .arg(grouped(limit), QLatin1String(what))
            : QStringLiteral("takes the print as a whole past its limit of %1 %2: the items before it took %3 of "
                             "them and this item the %4 left, and it would take more")
                  .arg(grouped(limit), QLatin1String(what), grouped(made - ofItem), grouped(ofItem));
        return false;
    }
    ++ofItem;
    ++made;
    return true;
}

void PrintPictures::pageDone()
{
    for (auto it = m_forThePage.begin(); it != m_forThePage.end();) {
        if (it.value() < m_page) {
            m_kept.remove(it.key());
            it = m_forThePage.erase(it);
        } else {
            ++it;
        }
    }
    ++m_page;
}

QByteArray PrintPictures::decodedKey(const QString& what, const QByteArray& bytes)
{
    if (!current() || bytes.isEmpty())
        return QByteArray();
    // A digest, not the bytes: the key keeps no copy of a large file alive.
    return what.toUtf8() + '\0' + QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256);
}

QImage PrintPictures::decodedBefore(const QByteArray& key)
{
    PrintPictures* print = current();
    const QImage* kept = print && !key.isEmpty() ? print->m_decoded.object(key) : nullptr;
    if (!kept)
        return QImage();
    print->m_leftBehind.remove(key);
    if (!print->m_decodedByItem.contains(key))
        print->m_decodedByItem.append(key);
    return *kept;
}

void PrintPictures::beforeDecoding(qint64 pixels)
{
    if (PrintPictures* print = current(); print && pixels >= LargePixels)
        for (const QByteArray& key : std::exchange(print->m_leftBehind, {}))
            print->forgetDecoded(key);
}

void PrintPictures::forgetDecoded(const QByteArray& key)
{
    const QImage* image = m_decoded.object(key);
    if (!image)
        return;
    const qint64 source = image->cacheKey();
    m_decoded.remove(key);
    // What was made of it: its halvings and sizes, each kept by its own key.
    for (auto it = m_sizes.begin(); it != m_sizes.end();) {
        QDataStream s(it.key());
        qint64 of = 0;
        s >> of;
        if (of != source) {
            ++it;
            continue;
        }
        for (const auto& size : std::as_const(it.value())) {
            m_kept.remove(size.second);
            m_forThePage.remove(size.second);
        }
        it = m_sizes.erase(it);
    }
}

void PrintPictures::keepDecoded(const QByteArray& key, const QImage& image)
{
    PrintPictures* print = current();
    if (!print || key.isEmpty() || image.isNull())
        return;
    const int cost = int(std::min<qint64>(image.sizeInBytes() / 1024 + 1, MaxDecodedBytes / 1024 + 1));
    print->m_decoded.insert(key, new QImage(image), cost);
    print->m_decodedByItem.append(key);
}

void PrintPictures::itemDone(bool wanted)
{
    const QList<QByteArray> decoded = std::exchange(m_decodedByItem, {});
    const QList<QByteArray> made = std::exchange(m_madeByItem, {});
    // What the item before left behind and this one did not show goes.
    for (const QByteArray& key : std::exchange(m_leftBehind, {}))
        forgetDecoded(key);
    // The pictures the item decoded that nothing but the print holds any more (the item is let
    // go) are left behind for the next item, unless an item to come is known to show them;
    // held elsewhere still (a header the next items print, a page that shows one whole), one
    // stays shared.
    if (!wanted)
        for (const QByteArray& key : decoded)
            if (const QImage* image = m_decoded.object(key); image && image->isDetached())
                m_leftBehind.insert(key);
    // What was made for paper of the pictures kept stays for the items to come; anything else
    // the item made goes: the pictures of its controls and objects (no other item draws them)
    // and what was made of its own pictures.
    QSet<qint64> sources;
    for (const QByteArray& key : m_decoded.keys())
        if (const QImage* image = m_decoded.object(key))
            sources.insert(image->cacheKey());
    QSet<QByteArray> madeOfKept;
    for (auto it = m_sizes.begin(); it != m_sizes.end();) {
        QDataStream s(it.key());
        qint64 of = 0;
        s >> of;
        if (!sources.contains(of)) {
            it = m_sizes.erase(it);
            continue;
        }
        for (const auto& size : std::as_const(it.value()))
            madeOfKept.insert(size.second);
        ++it;
    }
    for (const QByteArray& key : made)
        if (!madeOfKept.contains(key)) {
            m_kept.remove(key);
            m_forThePage.remove(key);
        }
}

std::optional<PrintPictures::Failure> PrintPictures::failedBefore(const QByteArray& key)
{
    PrintPictures* print = current();
    const Failure* failed = print && !key.isEmpty() ? print->m_failed.object(key) : nullptr;
    return failed ? std::optional<Failure>(*failed) : std::nullopt;
}

void PrintPictures::keepFailure(const QByteArray& key, const Failure& failure)
{
    if (PrintPictures* print = current(); print && !key.isEmpty())
        print->m_failed.insert(key, new Failure(failure));
}

bool PrintPictures::take(qint64 pixels, const QString& what)
{
    PrintPictures* print = current();
    return !print || print->takePixels(pixels, what);
}

PrintForecast::PrintForecast(const QStringList& sources)
{
    QHash<QString, int> index;
    m_sourceOf.reserve(sources.size());
    for (const QString& source : sources) {
        if (source.isEmpty()) {
            m_sourceOf.append(-1);
            continue;
        }
        auto it = index.find(source);
        if (it == index.end()) {
            it = index.insert(source, int(m_sources.size()));
            m_sources.append(Source{});
        }
        ++m_sources[*it].remaining;
        m_sourceOf.append(*it);
    }
}

void PrintForecast::itemDone(int position, const PrintPictures::Taken& taken)
{
    const int at = m_sourceOf.value(position, -1);
    if (at < 0)
        return;
    Source& source = m_sources[at];
    const bool wasKnown = known(source);
    const PrintPictures::Taken before = source.least;
    --source.remaining;
    ++source.seen;
    using Taken = PrintPictures::Taken;
    static constexpr qint64 Taken::*Kinds[] = {&Taken::pixels, &Taken::controls, &Taken::pages, &Taken::questionShare,
                                               &Taken::answerShare, &Taken::questionPages, &Taken::answerPages};
    if (wasKnown) {
        // The item done was foretold; it leaves the items ahead.
        for (const auto kind : Kinds)
            m_ahead.*kind -= before.*kind;
    }
    if (source.seen == 1) {
        source.least = taken;
    } else {
        for (const auto kind : Kinds)
            source.least.*kind = std::min(before.*kind, taken.*kind);
    }
    if (!known(source))
        return;
    // The items of the source still ahead take the least now known (and no longer what was
    // foretold of them before).
    const Taken was = wasKnown ? before : Taken{};
    for (const auto kind : Kinds)
        m_ahead.*kind += source.remaining * (source.least.*kind - was.*kind);
}

qint64 PrintForecast::pagesAhead(const PrintPictures::Taken& ahead)
{
    using Taken = PrintPictures::Taken;
    return std::max(ahead.pages, std::max(ahead.questionPages, ahead.questionShare / Taken::WholePage) +
                                     std::max(ahead.answerPages, ahead.answerShare / Taken::WholePage));
}

QString PrintForecast::refusal(int position, const PrintPictures& print, int* item) const
{
    using Taken = PrintPictures::Taken;
    // What `taken` (of the items ahead) comes to of one kind.
    using Count = qint64 (*)(const Taken&);
    struct Kind {
        qint64 made, limit;
        Count of;
        const char* what;
    };
    const Kind kinds[] = {
        {print.pagesMade(), PrintPictures::PrintPages, &PrintForecast::pagesAhead, "pages"},
        {print.controlsMade(), PrintPictures::PrintControls, [](const Taken& t) { return t.controls; },
         "controls for paper"},
        {print.pixelsMade(), PrintPictures::PrintPixels, [](const Taken& t) { return t.pixels; },
         "pixels of pictures for paper"},
    };
    static constexpr qint64 Taken::*Parts[] = {&Taken::pixels, &Taken::controls, &Taken::pages, &Taken::questionShare,
                                               &Taken::answerShare, &Taken::questionPages, &Taken::answerPages};
    // The first item ahead that would pass a limit, whichever it is.
    int first = int(m_sourceOf.size());
    QString why;
    for (const Kind& kind : kinds) {
        if (kind.made + kind.of(m_ahead) <= kind.limit)
            continue;
        Taken sum;
        qint64 before = kind.made;
        for (int at = position; at < first; ++at) {
            const int source = m_sourceOf[at];
            if (source < 0 || !known(m_sources[source]))
                continue;
            for (const auto part : Parts)
                sum.*part += m_sources[source].least.*part;
            const qint64 after = kind.made + kind.of(sum);
            if (after > kind.limit) {
                first = at;
                why = QStringLiteral("would take the print as a whole past its limit of %1 %2: the items before it "
                                     "would take %3 of them and it %4 more, each item taking at the least what the "
                                     "items of its problem printed before took")
                          .arg(grouped(kind.limit), QLatin1String(kind.what), grouped(before), grouped(after - before));
                break;
            }
            before = after;
        }
    }
    if (item && !why.isEmpty())
        *item = first;
    return why;
}

PrintPictures::Scope::Scope(PrintPictures* pictures) : m_previous(t_current)
{
    t_current = pictures;
}

PrintPictures::Scope::~Scope()
{
    t_current = m_previous;
}

PrintPictures* PrintPictures::current()
{
    return t_current;
}

bool DrawsOnPaper(const QPainter& p)
{
    const QPaintEngine* engine = p.paintEngine();
    return engine && engine->type() != QPaintEngine::Raster;
}

QSize DrawnPixels(const QPainter& p, const QRect& target, QSize size)
{
    QSizeF device;
    if (DrawsOnPaper(p)) {
        // At most four pixels a pixel of the text (384 dots per inch), as the pictures of
        // controls.
        constexpr double MaxRatio = 4.0;
        device = p.combinedTransform().mapRect(QRectF(target)).size().boundedTo(QSizeF(target.size()) * MaxRatio);
    } else {
        device = p.deviceTransform().mapRect(QRectF(target)).size();
    }
    const QSize pixels(std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    return pixels.boundedTo(size);
}

void DrawImageOnPaper(QPainter& p, const QRect& target, const QImage& image, quint64 form)
{
    if (target.isEmpty() || image.isNull())
        return;
    if (!DrawsOnPaper(p)) {
        p.drawImage(target, image);
        return;
    }
    QImage printed = image;
    const QSize size = DrawnPixels(p, target, image.size());
    if (size != image.size()) {
        PrintPictures* print = PrintPictures::current();
        printed = print ? print->scaled(image, size, form)
                        : reduced(image, size);
        // Refused by the print's account: the print stops with the reason.
        if (printed.isNull())
            return;
    }
    // A picture reduced for the print, and any large one, is kept by the page beside its
    // recording rather than encoded into it at every place it stands.
    constexpr qint64 KeptFromPixels = 1'000'000;
    if (size != image.size() || qint64(printed.width()) * printed.height() >= KeptFromPixels)
        PagePicture::DrawKeptImage(p, QRectF(target), printed);
    else
        p.drawImage(target, printed);
}

} // namespace rir
