/*
 * Counts what a document's pictures take (pixels, JPEG and metafile decoding work, table cells,
 * picture file bytes) against the limits the budget was made with, and reports each refusal
 * through OnRefused. Pixels taken through take stay counted until clear. Pixels held through hold,
 * and playing work, sit in a shared account and are given back when the last owner lets go, unless
 * clear has run since. Decoded pictures, refusals, drawings and derived images are kept by key so
 * that a repeated ask costs nothing and is not reported again. Scope sets the budget that current
 * returns on its thread.
 */
#include "platform/imaging/PictureBudget.h"

#include "platform/NumberText.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/metafile/MetafilePlayer.h"

#include <QCryptographicHash>


namespace rir {

namespace {

// One per thread, so each thread sees only the budget its own innermost Scope set.
thread_local PictureBudget* t_current = nullptr;

} // namespace

// Pixels held for a while, and the drawing they are kept for (none: a surface of its own).
struct PictureBudget::Held {
    // Weak, so a Held outliving the account gives nothing back.
    std::weak_ptr<SharedAccount> account;
    // The account's clearing count when this was held; a later clear makes this Held count for
    // nothing.
    quint64 clearings = 0;
    qint64 pixels = 0;
    // Set only for a drawing kept in the account's drawings, which it is then taken out of.
    QByteArray digest;
    QImage image;

    ~Held()
    {
        // After a clear the account's held pixels and drawings were already reset, so giving back
        // again would take from pixels held later, or remove a newer drawing of the same digest.
        if (const auto a = account.lock(); a && a->clearings == clearings) {
            a->held -= pixels;
            if (!digest.isNull())
                a->drawings.remove(digest);
        }
    }
};

PictureBudget::PictureBudget(qint64 maxPixels, qint64 maxCells)
    : m_max(maxPixels), m_maxCells(maxCells), m_fonts(metafile::newFontAccount())
{
}

PictureBudget::~PictureBudget()
{
    // Leaves the account without its budget, as anything still holding the account may outlive
    // this one.
    m_account.account->budget = nullptr;
}

bool PictureBudget::firstToldInPart(const PictureId& id)
{
    // True once per picture until the next clear.
    if (m_toldInPart.contains(id))
        return false;
    m_toldInPart.insert(id);
    return true;
}

void PictureBudget::clear()
{
    m_fonts = metafile::newFontAccount();
    m_used = 0;
    m_shared->work = 0;
    m_shared->held = 0;
    m_shared->drawings.clear();
    // Raising the count cuts off every Held and playing share made before, so none of them
    // subtracts from the counts just reset.
    ++m_shared->clearings;
    m_drawingsRefused.clear();
    m_admitted.clear();
    m_refused.clear();
    m_toldInPart.clear();
    m_usedCells = 0;
    m_refusals = 0;
    m_lastRefusedSize = QSize();
    m_cellsOf.clear();
    m_tablesTold.clear();
    m_derived.clear();
    m_files.clear();
    m_usedFileBytes = 0;
}

void PictureBudget::keepFilePicture(const QString& path, std::shared_ptr<const Graphic> picture)
{
    m_files.insert(path, std::move(picture));
}

bool PictureBudget::takeFileBytes(qint64 bytes, const QString& name, QString* why)
{
    // A negative count passes and is counted as none.
    if (bytes <= freeFileBytes()) {
        m_usedFileBytes += std::max<qint64>(bytes, 0);
        return true;
    }
    if (why)
        *why = QStringLiteral("\"%1\" would take %2 bytes, and the picture files of a document may take %3 bytes "
                              "together, of which %4 are taken")
                   .arg(name, numtext::formatInt(bytes), numtext::formatInt(m_maxFileBytes),
                        numtext::formatInt(m_usedFileBytes));
    return false;
}

void PictureBudget::forgetDecoded()
{
    // What their decoding took is given back with them: decoding them again takes it again.
    for (Admitted& admitted : m_admitted) {
        admitted.image = QImage();
        // std::exchange zeroes the work, so forgetting twice gives nothing back the second time.
        m_shared->work -= std::exchange(admitted.work, 0);
    }
    m_derived.clear();
    // The files keep their bytes (read and counted once), not what was decoded of them, and
    // keep them out of memory until they are shown again.
    for (std::shared_ptr<const Graphic>& picture : m_files)
        if (std::shared_ptr<const Graphic> undecoded = picture ? picture->setAside() : nullptr)
            picture = std::move(undecoded);
}

void PictureBudget::refused(QSize size)
{
    ++m_refusals;
    m_lastRefusedSize = size;
}

bool PictureBudget::fits(qint64 pixels, const QString& description)
{
    // With m_max 100 and 60 used, 40 pixels fit and 41 do not; a negative count always fits.
    if (pixels <= m_max - usedPixels())
        return true;
    if (OnRefused)
        OnRefused(QStringLiteral("%1 is not shown: the pictures and drawings of a document may take %2 pixels together, "
                                 "and %3 are taken.")
                      .arg(description, numtext::formatInt(m_max), numtext::formatInt(usedPixels())));
    return false;
}

bool PictureBudget::take(qint64 pixels, const QString& description)
{
    if (!fits(pixels, description))
        return false;
    m_used += std::max<qint64>(pixels, 0);
    return true;
}

// The pixels are given back when the last copy of the returned pointer is released.
std::shared_ptr<PictureBudget::Held> PictureBudget::hold(qint64 pixels, const QString& description)
{
    if (!fits(pixels, description))
        return nullptr;
    auto held = std::make_shared<Held>();
    held->account = m_shared;
    held->clearings = m_shared->clearings;
    held->pixels = std::max<qint64>(pixels, 0);
    m_shared->held += held->pixels;
    return held;
}

namespace {

QString described(const QString& kind, const QString& what, QSize size)
{
    // As "A picture (what, 640 x 480 pixels)".
    return QStringLiteral("%1 (%2, %3 x %4 pixels)").arg(kind, what).arg(size.width()).arg(size.height());
}

qint64 pixelsOf(QSize size)
{
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
}

QString surfaceDescribed(const QString& what, QSize size, int layers)
{
    QString description = described(QStringLiteral("A drawing"), what, size);
    if (layers > 1)
        description.insert(description.size() - 1, QStringLiteral(" in %1 layers").arg(layers));
    return description;
}

} // namespace

PictureBudget::PictureId PictureBudget::idOf(const QByteArray& bytes, const QString& what)
{
    // The same bytes under another `what` make another id.
    return PictureId{what, QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256)};
}

bool PictureBudget::admit(const PictureId& key, QSize size, const QString& name)
{
    // Order matters: an admitted picture costs nothing again, a refused one is refused without
    // another message, and only a new one is taken from the budget.
    if (m_admitted.contains(key))
        return true;
    if (m_refused.contains(key)) {
        refused(size);
        return false;
    }
    // A picture refused is told once: asked again, it is refused at once.
    const QString kind = name.isEmpty() ? QStringLiteral("A picture") : QStringLiteral("The picture \"%1\"").arg(name);
    if (take(pixelsOf(size), described(kind, key.what, size))) {
        // Admitted with no decoded image and no work yet; keepDecoded and takeDecodingWork fill
        // them in.
        m_admitted.insert(key, Admitted{});
        return true;
    }
    m_refused.insert(key);
    refused(size);
    return false;
}

QImage PictureBudget::decoded(const PictureId& id) const
{
    const auto it = m_admitted.constFind(id);
    return it == m_admitted.cend() ? QImage() : it->image;
}

void PictureBudget::keepDecoded(const PictureId& id, const QImage& image)
{
    const auto it = m_admitted.find(id);
    if (it != m_admitted.end())
        it->image = image;
}

qint64 PictureBudget::maxDecodingWork() const
{
    return m_max * DecodingWorkPerPixel;
}

bool PictureBudget::takeDecodingWork(qint64 work, QString* why)
{
    if (work <= maxDecodingWork() - m_shared->work) {
        m_shared->work += std::max<qint64>(work, 0);
        return true;
    }
    if (why)
        *why = QStringLiteral("the JPEG pictures of a document, those in its metafiles too, may take %1 pixels of "
                              "decoding together (a picture's pixels once for each of its scans), and %2 are taken")
                   .arg(numtext::formatInt(maxDecodingWork()), numtext::formatInt(m_shared->work));
    return false;
}

bool PictureBudget::takeDecodingWork(const PictureId& id, qint64 work, QString* why)
{
    // A picture not admitted takes its work each time it is decoded.
    const auto it = m_admitted.find(id);
    if (it == m_admitted.end())
        return takeDecodingWork(work, why);
    // Work is taken once per admitted picture until forgetDecoded gives it back.
    if (it->work > 0)
        return true;
    if (!takeDecodingWork(work, why))
        return false;
    it->work = std::max<qint64>(work, 0);
    return true;
}

bool PictureBudget::takePlayingWork(qint64 work, std::shared_ptr<const void>& share, QString* why)
{
    if (!takeDecodingWork(work, why))
        return false;
    const std::weak_ptr<SharedAccount> account = m_shared;
    // An empty pointer with a deleter: the deleter runs when the last copy of `share` is released,
    // giving the work back unless a clear came between.
    share = std::shared_ptr<const void>(nullptr, [account, clearings = m_shared->clearings, work](const void*) {
        if (const auto a = account.lock(); a && a->clearings == clearings)
            a->work -= std::max<qint64>(work, 0);
    });
    return true;
}

bool PictureBudget::takeSurface(QSize size, const QString& what, int layers, qint64 taken)
{
    // `taken` is what was already counted for this surface, so only the rest is taken: 100 x 100
    // pixels in 2 layers with 5000 taken takes 15000.
    if (take(std::max<qint64>(pixelsOf(size) * std::max(layers, 1) - taken, 0), surfaceDescribed(what, size, layers)))
        return true;
    refused(size);
    return false;
}

bool PictureBudget::holdSurface(QSize size, const QString& what, int layers, Hold& held)
{
    held = hold(pixelsOf(size) * std::max(layers, 1), surfaceDescribed(what, size, layers));
    if (held)
        return true;
    refused(size);
    return false;
}

QImage PictureBudget::drawing(const QByteArray& digest, QSize size, const QString& what,
                              const std::function<QImage()>& draw, Hold& held)
{
    held.reset();
    // A drawing is reused only while some Held of it is alive, since the map keeps weak pointers.
    if (const auto it = m_shared->drawings.constFind(digest); it != m_shared->drawings.cend()) {
        if (const std::shared_ptr<Held> kept = it.value().lock()) {
            held = kept;
            return kept->image;
        }
    }
    // An equal drawing refused is refused again at once, without a word.
    std::shared_ptr<Held> made = m_drawingsRefused.contains(digest) ? nullptr : hold(pixelsOf(size), surfaceDescribed(what, size, 1));
    if (!made) {
        // Remembered until clear, so the refusal is reported only by the first ask.
        m_drawingsRefused.insert(digest);
        refused(size);
        return QImage();
    }
    made->image = draw();
    made->digest = digest;
    m_shared->drawings.insert(digest, made);
    held = made;
    return made->image;
}

QImage PictureBudget::derived(const QImage& source, quint64 form, const std::function<QImage()>& make)
{
    // A null source is not kept; its image is made on each call.
    if (source.isNull())
        return make();
    // A changed image has a new cacheKey, so an edited copy gets its own derived image.
    const std::pair<qint64, quint64> key{source.cacheKey(), form};
    const auto it = m_derived.constFind(key);
    if (it != m_derived.cend())
        return it.value();
    const QImage made = make();
    m_derived.insert(key, made);
    return made;
}

namespace {

QByteArray tablePlace(const QByteArray& source, int table)
{
    // As "source@3": one place per table of a source.
    return source + '@' + QByteArray::number(table);
}

} // namespace

bool PictureBudget::takeCells(const QByteArray& source, int table, qint64 readBefore, qint64 cells, const QString& what)
{
    const qint64 before = m_cellsOf.value(source);
    // m_cellsOf keeps the furthest cell read of each source, and only the cells past it are
    // counted: with 50 recorded, readBefore 30 and 40 cells, 20 are taken and 70 recorded.
    const qint64 need = std::max<qint64>(readBefore + cells - std::max(before, readBefore), 0);
    if (need <= m_maxCells - m_usedCells) {
        m_usedCells += need;
        m_cellsOf.insert(source, std::max(before, readBefore + cells));
        return true;
    }
    refuseTable(source, table,
                QStringLiteral("A table (%1) is not shown: the tables of a document may have %2 cells together, and %3 "
                               "are taken.")
                    .arg(what, numtext::formatInt(m_maxCells), numtext::formatInt(m_usedCells)));
    return false;
}

void PictureBudget::refuseTable(const QByteArray& source, int table, const QString& reason)
{
    // Each table of a source is reported at most once until clear.
    if (m_tablesTold.contains(tablePlace(source, table)))
        return;
    m_tablesTold.insert(tablePlace(source, table));
    if (OnRefused)
        OnRefused(reason);
}

// Restored by the destructor, so nested scopes must end in the reverse order they began.
PictureBudget::Scope::Scope(PictureBudget* budget) : m_previous(t_current)
{
    t_current = budget;
}

PictureBudget::Scope::~Scope()
{
    t_current = m_previous;
}

PictureBudget* PictureBudget::current()
{
    return t_current;
}

} // namespace rir
