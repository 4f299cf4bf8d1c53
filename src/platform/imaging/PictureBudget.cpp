#include "platform/imaging/PictureBudget.h"

#include "platform/NumberText.h"

#include <QHash>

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

PictureBudget::Key PictureBudget::keyOf(const QByteArray& bytes)
{
    return {qHash(bytes, 0x5eed), bytes.size()};
}

bool PictureBudget::admit(const QByteArray& bytes, QSize size, const QString& what)
{
    const Key key = keyOf(bytes);
    if (m_admitted.count(key))
        return true;
    const qint64 pixels = qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
    if (pixels <= m_max - m_used) {
        m_used += pixels;
        m_admitted.insert(key);
        return true;
    }
    if (m_refused.insert(key).second && OnRefused)
        OnRefused(QStringLiteral("A picture (%1, %2 x %3 pixels) is not shown: the pictures of a document may take "
                                 "%4 pixels together, and %5 are taken.")
                      .arg(what)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(numtext::formatInt(m_max), numtext::formatInt(m_used)));
    return false;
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
