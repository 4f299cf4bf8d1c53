// The decoded pixels the pictures of one document may take together. Each picture has its own
// limit (Graphic::MaxPixels); a document of many large pictures is held to this one as well.
// While a budget is in force on the thread (PictureBudget::Scope), a picture read takes its
// pixels from it; one that no longer fits is not decoded: it keeps its bytes and size, draws
// as the framed placeholder and the budget reports it once (OnRefused). A picture read again
// (the same bytes: a step shown again, a printout) takes nothing more.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <set>
#include <utility>

namespace rir {

class PictureBudget {
public:
    explicit PictureBudget(qint64 maxPixels) : m_max(maxPixels) {}

    qint64 maxPixels() const { return m_max; }
    qint64 usedPixels() const { return m_used; }
    // Forgets every picture taken (a document loaded afresh).
    void clear();

    // True when the picture of these bytes and this size fits: it is then counted (once for
    // the same bytes). `what` names the picture in the reason given to OnRefused.
    bool admit(const QByteArray& bytes, QSize size, const QString& what);

    // Told once per picture refused, with the reason in words.
    std::function<void(const QString&)> OnRefused;

    // The budget in force on this thread while the scope lives (nullptr: none; a nested scope
    // takes over until it ends).
    class Scope {
    public:
        explicit Scope(PictureBudget* budget);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PictureBudget* m_previous;
    };
    static PictureBudget* current();

private:
    using Key = std::pair<size_t, qsizetype>; // hash and length of the bytes
    static Key keyOf(const QByteArray& bytes);

    qint64 m_max;
    qint64 m_used = 0;
    std::set<Key> m_admitted, m_refused;
};

} // namespace rir
