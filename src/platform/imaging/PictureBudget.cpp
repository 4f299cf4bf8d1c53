#include "platform/imaging/PictureBudget.h"

#include "platform/NumberText.h"
#include "platform/imaging/ImageCodecs.h"


namespace rir {

namespace {

thread_local PictureBudget* t_current = nullptr;

} // namespace

void PictureBudget::clear()
{
    m_used = 0;
    m_work->used = 0;
    ++m_work->clearings;
    m_admitted.clear();
    m_refused.clear();
    m_usedCells = 0;
    m_refusals = 0;
    m_lastRefusedSize = QSize();
    m_cellsOf.clear();
    m_tablesTold.clear();
    m_derived.clear();
}

void PictureBudget::refused(QSize size)
{
    ++m_refusals;
    m_lastRefusedSize = size;
}

bool PictureBudget::take(qint64 pixels, const QString& description)
{
    if (pixels <= m_max - m_used) {
        m_used += std::max<qint64>(pixels, 0);
        return true;
    }
    if (OnRefused)
        OnRefused(QStringLiteral("%1 is not shown: the pictures and drawings of a document may take %2 pixels together, "
                                 "and %3 are taken.")
                      .arg(description, numtext::formatInt(m_max), numtext::formatInt(m_used)));
    return false;
}

namespace {

QString described(const QString& kind, const QString& what, QSize size)
{
    return QStringLiteral("%1 (%2, %3 x %4 pixels)").arg(kind, what).arg(size.width()).arg(size.height());
}

qint64 pixelsOf(QSize size)
{
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
}

} // namespace

bool PictureBudget::admit(const QByteArray& bytes, QSize size, const QString& what)
{
    const Key key{what, bytes};
    if (m_admitted.contains(key))
        return true;
    if (m_refused.contains(key)) {
        refused(size);
        return false;
    }
    // A picture refused is told once: asked again, it is refused at once.
    if (take(pixelsOf(size), described(QStringLiteral("A picture"), what, size))) {
        m_admitted.insert(key, QImage());
        return true;
    }
    m_refused.insert(key);
    refused(size);
    return false;
}

QImage PictureBudget::decoded(const QByteArray& bytes, const QString& what) const
{
    return m_admitted.value(Key{what, bytes});
}

void PictureBudget::keepDecoded(const QByteArray& bytes, const QString& what, const QImage& image)
{
    const auto it = m_admitted.find(Key{what, bytes});
    if (it != m_admitted.end())
        it.value() = image;
}

qint64 PictureBudget::maxDecodingWork() const
{
    return m_max * imagecodecs::MaxJpegScans;
}

bool PictureBudget::takeDecodingWork(qint64 work, QString* why)
{
    if (work <= maxDecodingWork() - m_work->used) {
        m_work->used += std::max<qint64>(work, 0);
        return true;
    }
    if (why)
        *why = QStringLiteral("the JPEG pictures of a document, those in its metafiles too, may take %1 pixels of "
                              "decoding together (a picture's pixels once for each of its scans), and %2 are taken")
                   .arg(numtext::formatInt(maxDecodingWork()), numtext::formatInt(m_work->used));
    return false;
}

bool PictureBudget::takePlayingWork(qint64 work, std::shared_ptr<const void>& share, QString* why)
{
    if (!takeDecodingWork(work, why))
        return false;
    const std::weak_ptr<WorkAccount> account = m_work;
    share = std::shared_ptr<const void>(nullptr, [account, clearings = m_work->clearings, work](const void*) {
        if (const auto a = account.lock(); a && a->clearings == clearings)
            a->used -= std::max<qint64>(work, 0);
    });
    return true;
}

bool PictureBudget::takeSurface(QSize size, const QString& what, int layers, qint64 taken)
{
    QString description = described(QStringLiteral("A drawing"), what, size);
    if (layers > 1)
        description.insert(description.size() - 1, QStringLiteral(" in %1 layers").arg(layers));
    if (take(std::max<qint64>(pixelsOf(size) * std::max(layers, 1) - taken, 0), description))
        return true;
    refused(size);
    return false;
}

QImage PictureBudget::derived(const QImage& source, quint64 form, const std::function<QImage()>& make)
{
    if (source.isNull())
        return make();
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
    return source + '@' + QByteArray::number(table);
}

} // namespace

bool PictureBudget::takeCells(const QByteArray& source, int table, qint64 readBefore, qint64 cells, const QString& what)
{
    const qint64 before = m_cellsOf.value(source);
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
    if (m_tablesTold.contains(tablePlace(source, table)))
        return;
    m_tablesTold.insert(tablePlace(source, table));
    if (OnRefused)
        OnRefused(reason);
}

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
