// The decoded pixels the pictures of one document may take together. Each picture has its own
// limit (Graphic::MaxPixels); a document of many large pictures is held to this one as well.
// While a budget is in force on the thread (PictureBudget::Scope), a picture read takes its
// pixels from it; one that no longer fits is not decoded: it keeps its bytes and size, draws
// as the framed placeholder and the budget reports it once (OnRefused). A picture read again
// (the same bytes: a step shown again, a printout, a copy) takes nothing more and shares the
// image decoded the first time. Drawing surfaces (figures, graphs, charts) take their pixels
// from the same budget (takeSurface), each surface on its own. Decoding a JPEG costs its pixels
// once for every scan it holds: the JPEGs of a document, those its metafiles hold too, take
// that work from the budget as well (takeDecodingWork).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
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
    // the same bytes and `what`). `what` names the picture in the reason given to OnRefused.
    bool admit(const QByteArray& bytes, QSize size, const QString& what);
    // The image decoded from a picture admitted with these bytes and `what` (null until one
    // is kept), and keeping it so that equal pictures share it.
    QImage decoded(const QByteArray& bytes, const QString& what) const;
    void keepDecoded(const QByteArray& bytes, const QString& what, const QImage& image);

    // True when a drawing surface of this size fits (`layers` times over, for a drawing kept
    // in layers of that size): it is then counted. A surface that grows takes what it adds to
    // the pixels it took before (`taken`). `what` names it in the reason given to OnRefused.
    bool takeSurface(QSize size, const QString& what, int layers = 1, qint64 taken = 0);

    // The work of decoding JPEGs (pixels times scans) the budget allows: its pixels read
    // imagecodecs::MaxJpegScans times over, so that any one picture within it decodes.
    qint64 maxDecodingWork() const;
    qint64 usedDecodingWork() const { return m_work->used; }
    // True when this much more work fits: it is then counted. Otherwise `why` (when given)
    // says what the budget allows and has given.
    bool takeDecodingWork(qint64 work, QString* why = nullptr);
    // The same for a picture that decodes its JPEGs again whenever it is played (a metafile's
    // bitmaps): the work is held while `share` (or a copy of it) lives, and given back when the
    // last one goes (unless the budget was cleared since).
    bool takePlayingWork(qint64 work, std::shared_ptr<const void>& share, QString* why = nullptr);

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
    using Key = std::pair<QString, QByteArray>;
    bool take(qint64 pixels, const QString& description);

    qint64 m_max;
    qint64 m_used = 0;
    struct WorkAccount {
        qint64 used = 0;
        quint64 clearings = 0;
    };
    std::shared_ptr<WorkAccount> m_work = std::make_shared<WorkAccount>();
    QHash<Key, QImage> m_admitted;   // with the image decoded, once kept
    QSet<Key> m_refused;
};

} // namespace rir
