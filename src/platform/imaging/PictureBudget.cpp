#include "platform/imaging/PictureBudget.h"

#include "platform/NumberText.h"


namespace rir {

namespace {

thread_local PictureBudget* t_current = nullptr;

} // namespace

void PictureBudget::clear()
{
    m_used = 0;
    m_admitted.clear();
    m_refused.clear();
}

bool PictureBudget::take(QSize size, const QString& what, const QString& kind)
{
    const qint64 pixels = qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
    if (pixels <= m_max - m_used) {
        m_used += pixels;
        return true;
    }
    if (OnRefused)
        OnRefused(QStringLiteral("%1 (%2, %3 x %4 pixels) is not shown: the pictures and drawings of a document may "
                                 "take %5 pixels together, and %6 are taken.")
                      .arg(kind, what)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(numtext::formatInt(m_max), numtext::formatInt(m_used)));
    return false;
}

bool PictureBudget::admit(const QByteArray& bytes, QSize size, const QString& what)
{
    const Key key{what, bytes};
    if (m_admitted.contains(key))
        return true;
    if (m_refused.contains(key))
        return false;
    // A picture refused is told once: asked again, it is refused at once.
    if (take(size, what, QStringLiteral("A picture"))) {
        m_admitted.insert(key, QImage());
        return true;
    }
    m_refused.insert(key);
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

bool PictureBudget::takeSurface(QSize size, const QString& what)
{
    return take(size, what, QStringLiteral("A drawing"));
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
