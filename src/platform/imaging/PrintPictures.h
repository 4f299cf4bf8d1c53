// The pictures one print makes for paper: the pictures of controls and the bitmaps reduced to
// the printer's pixels where they stand. Each is made once per picture and size within the
// print and shared by every use, so that the pages that show it hand the printer the same
// image (a PDF holds it once). What the print keeps for later uses is bounded (MaxKeptBytes,
// the least lately used giving way first): the pages being made hold what they show, and a
// long print holds no more for the pictures of its earlier items.
//
// While a print makes its pages it puts its account in force on the thread (Scope); without
// one, what is asked for is made for the caller alone.
#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QSize>

#include <functional>

class QPainter;
class QRect;

namespace rir {

class PrintPictures {
public:
    PrintPictures();
    ~PrintPictures();
    PrintPictures(const PrintPictures&) = delete;
    PrintPictures& operator=(const PrintPictures&) = delete;

    // What the print keeps of the pictures it made, for the uses still to come.
    static constexpr qint64 MaxKeptBytes = 96 * 1024 * 1024;

    // The picture `make` draws for `key` (what the picture shows and at which size), made once
    // while it is kept and shared by every later use. A null picture is not kept.
    QImage picture(const QByteArray& key, const std::function<QImage()>& make);
    // `source` reduced to `pixels` (smoothly), once per source, form and size; `form` tells
    // apart what was made of one source (a transparent colour, say). Every size is made from
    // the nearest of the source's halvings that is at least as large, each halving made once
    // from the one before: a picture is read whole once per print (for its first halving),
    // and each further size costs about its own pixels, however many sizes the print asks.
    QImage scaled(const QImage& source, QSize pixels, quint64 form = 0);

    // How many pictures were made and how many uses were served from those kept; the pixels
    // the reductions read (of sources and of their halvings).
    qint64 made() const { return m_made; }
    qint64 pixelsRead() const { return m_pixelsRead; }
    qint64 shared() const { return m_shared; }
    qint64 keptBytes() const { return qint64(m_kept.totalCost()) * 1024; }

    // The print's account in force on this thread while the scope lives (nullptr: none; a
    // nested scope takes over until it ends).
    class Scope {
    public:
        explicit Scope(PrintPictures* pictures);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PrintPictures* m_previous;
    };
    static PrintPictures* current();

private:
    QCache<QByteArray, QImage> m_kept;   // cost in kilobytes
    qint64 m_made = 0;
    qint64 m_shared = 0;
    qint64 m_pixelsRead = 0;
};

// Draws a bitmap into `target` of the painter. On paper (a page's recording, a PDF, a printer)
// the picture goes with no more pixels than the device has where it stands, and at most four
// a pixel of the target: a large picture drawn small is reduced to those first, once per print
// (PrintPictures::scaled), so that a page keeps, writes and replays only them. A large one
// (a million pixels and more) on a page being recorded is kept by the page beside its
// recording, so that every page that shows it hands the printer the same image. On the screen
// the painter draws the image itself. `form` is as for PrintPictures::scaled.
void DrawImageOnPaper(QPainter& painter, const QRect& target, const QImage& image, quint64 form = 0);

// The pixels a picture of `size` is drawn with in `target` of the painter, as DrawImageOnPaper
// draws it: on paper those the device has where it stands, at most four a pixel of the
// target; on a screen those of the device; never more than the picture's own.
QSize DrawnPixels(const QPainter& painter, const QRect& target, QSize size);

// Whether the painter draws on paper (a page's recording, a PDF, a printer) rather than on
// pixels of its own.
bool DrawsOnPaper(const QPainter& painter);

} // namespace rir
