// The pictures one print makes for paper: the pictures of controls and the bitmaps reduced to
// the printer's pixels where they stand. Each is made once per picture and size within the
// print and shared by every use, so that the pages that show it hand the printer the same
// image (a PDF holds it once). What the print keeps for later uses is bounded (MaxKeptBytes,
// the least lately used giving way first): the pages being made hold what they show, and a
// long print holds no more for the pictures of its earlier items.
//
// It is also the print's account of what its pictures cost, counted as the print goes: the
// pixels every picture made for paper takes (reductions, transparent forms, pictures of
// controls and of costly metafiles), asked for before the picture is made, and the controls
// the print makes to picture them, and the pages it makes. Each item printed may take
// ItemPixels and ItemControls of it, and the print as a whole PrintPixels, PrintControls and
// PrintPages, so that a list of many items, each within its own share, still ends; what would
// take more is refused before it is made, and the print then stops with the reason
// (refusal()).
//
// While a print makes its pages it puts its account in force on the thread (Scope); without
// one, what is asked for is made for the caller alone.
#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>
#include <utility>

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
    // What each item of a print may take: the pixels of the pictures made for it (64 MB at 32
    // bits a pixel: one control's largest picture, or more than a page of pictures at four
    // printer pixels a screen pixel, the finest a print makes), and the controls made to
    // picture its text (each a widget of its own, far more costly than its pixels). A whole
    // assignment of the example problems takes about 13,000,000 pixels and a few hundred
    // controls.
    static constexpr qint64 ItemPixels = 16'000'000;
    static constexpr int ItemControls = 5000;
    // What a whole print may take, whatever its items: sixteen items' pixels (1 GB at 32 bits
    // a pixel), four items' controls and 5,000 pages (question and answer pages; a page of
    // text takes about 2 ms). A list of 1,200 items of a graph each takes about 136,000,000
    // pixels (156,000,000 with its answer sheet and key), one of 1,200 items of text and
    // answer fields about 4,800 controls (9,600 with its key) and 400 to 700 pages.
    static constexpr qint64 PrintPixels = 16 * ItemPixels;
    static constexpr qint64 PrintControls = 4 * ItemControls;
    static constexpr qint64 PrintPages = 5000;

    // The picture `make` draws for `key` (what the picture shows and at which size), made once
    // while it is kept and shared by every later use. A null picture is not kept. A picture
    // `forThePage` is wanted by the page being made only: it is let go once a page is done
    // that did not use it.
    QImage picture(const QByteArray& key, const std::function<QImage()>& make, bool forThePage = false);
    // `source` reduced to `pixels` (smoothly), once per source, form and size; `form` tells
    // apart what was made of one source (a transparent colour, say). Every size is made from
    // the smallest picture of that source and form made so far that is at least as large
    // (another size, or a halving), else from the nearest of the source's halvings: each halving
    // halves one side or both, once per print from the one before, so that a picture is read
    // whole once per print and each further size reads at most about four times its own
    // pixels, however many sizes the print asks. Null when the account refuses it.
    QImage scaled(const QImage& source, QSize pixels, quint64 form = 0);

    // ---- the account ----
    // An item begins: from here on it may take ItemPixels and ItemControls more. False, with
    // the refusal, when the print as a whole has no pages, controls or pixels left for it:
    // the item is not to be loaded nor drawn.
    bool startItem();
    // Takes the pixels of a picture about to be made (`what` names it for the refusal); false
    // when the item, or the print as a whole, would pass its pixels: the picture is not to be
    // made. Once refused, the account refuses everything until the next item.
    bool takePixels(qint64 pixels, const QString& what);
    // Takes a control the print is about to make; false past the item's controls or the
    // print's.
    bool takeControl();
    bool refused() const { return !m_refusal.isEmpty(); }
    // Why the account refused, as it ends a sentence about the item ("makes more than ...
    // pixels of pictures for paper: ...", "takes the print as a whole past ...").
    const QString& refusal() const { return m_refusal; }
    // The print's totals so far.
    qint64 pixelsMade() const { return m_pixelsMade; }
    qint64 controlsMade() const { return m_controlsMade; }
    qint64 pagesMade() const { return m_pagesMade; }
    // The page being made is done: the pictures wanted by pages only that it did not use are
    // let go (a picture every page uses stays while they use it).
    void pageDone();
    // Takes a page the print is about to begin; false past the print's pages.
    bool takePage();
    // The account of the print in force takes the pixels; true without a print.
    static bool take(qint64 pixels, const QString& what);
    // What the item being printed has taken so far.
    struct Taken {
        qint64 pixels = 0, controls = 0, pages = 0;
        // The height the item took of the print's question pages and of its answer pages, in
        // millionths of a page (from where the item began to where the next one begins, the
        // room left at a page's bottom included): items that share pages (many answers to a
        // page) take their share of the pages begun. The printer that lays them out tells.
        qint64 questionShare = 0, answerShare = 0;
        static constexpr qint64 WholePage = 1'000'000;
        // Of its pages, those it began of questions and of answers.
        qint64 questionPages = 0, answerPages = 0;
    };
    Taken itemTaken() const { return {m_itemPixels, m_itemControls, m_itemPages}; }

    // The pictures the print's items decoded, by what they are (their class) and their bytes:
    // the items of a list that show the same picture (one problem named many times) decode it
    // once per print, and what is made of it for paper is made once too (it is the same
    // picture). What is kept takes at most MaxDecodedBytes, the least lately used giving way.
    // The print in force answers; without one, nothing is kept and nothing found.
    static constexpr qint64 MaxDecodedBytes = 96 * 1024 * 1024;
    // The key of a picture's bytes among them (empty without a print in force: nothing is
    // kept then), asked once per picture read.
    static QByteArray decodedKey(const QString& what, const QByteArray& bytes);
    // The picture of that key decoded before (null when none is kept): it is then the item's
    // too. A picture left behind by the item before (itemDone) is taken up again.
    static QImage decodedBefore(const QByteArray& key);
    // A picture not decoded before, of `pixels`, is about to be decoded: when it is large (at
    // least LargePixels) the pictures the item before left behind go first, with what was made
    // of them, so that the print holds one item's large pictures at a time; a small one leaves
    // them for a picture of the item still to come.
    static constexpr qint64 LargePixels = 1'000'000;
    static void beforeDecoding(qint64 pixels);
    static void keepDecoded(const QByteArray& key, const QImage& image);
    // The pictures of the print that did not decode, by the same key: an item that reads one
    // again does not decode it again, and the print says why only once. `invalid` when its data
    // are not valid as its class (`why` the whole reason); else it was refused undecoded by a
    // bound of its decoder, `why` the reason and `size` its size. The last MaxFailures are kept.
    struct Failure {
        QString why;
        bool invalid = false;
        QSize size;
    };
    static constexpr int MaxFailures = 10000;
    static std::optional<Failure> failedBefore(const QByteArray& key);
    static void keepFailure(const QByteArray& key, const Failure& failure);
    // The item printed is done and let go. What the print made for it goes (the pictures of its
    // controls and objects, what it made of the item's own pictures), and so do the pictures
    // the item before left behind that this one did not show. Unless an item still to come is
    // known to show them (`wanted`: one of the same problem), the pictures it decoded or shared
    // that nothing but the print holds any more are left behind: kept, with what was made of
    // them for paper, for the next item, which may show them all the same (the items of a test
    // are known only by their places), until it decodes a large picture of its own
    // (beforeDecoding) or is done. A print holds one item's pictures at a time, not all it may keep for the
    // items that share them.
    void itemDone(bool wanted);

    // True the first time the print is asked for `what` (a picture's digest and what is said
    // of it): what its pages say of a picture is said once per print, however many places
    // and pages show it.
    bool firstTold(const QByteArray& what) { return !std::exchange(m_told[what], true); }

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
    // Takes one more of what the print as a whole may make `limit` of (`made` so far, `ofItem`
    // of them for the item being printed; `what` names it for the refusal).
    bool takeOne(qint64& made, qint64& ofItem, qint64 limit, const char* what);

    QCache<QByteArray, QImage> m_kept;   // cost in kilobytes
    QCache<QByteArray, QImage> m_decoded;   // by class and digest of the bytes; cost in kilobytes
    QCache<QByteArray, Failure> m_failed;   // by the same key
    QList<QByteArray> m_decodedByItem;      // the keys the item being printed decoded or shared
    QSet<QByteArray> m_leftBehind;          // the keys the item before left behind
    // Lets go of the decoded picture of `key` and of what was made of it for paper.
    void forgetDecoded(const QByteArray& key);
    QList<QByteArray> m_madeByItem;         // the keys of m_kept it made
    qint64 m_made = 0;
    qint64 m_shared = 0;
    qint64 m_pixelsRead = 0;
    // The sizes made of each source and form (keys of m_kept, which may have let them go).
    QHash<QByteArray, QList<QPair<QSize, QByteArray>>> m_sizes;
    // The pictures wanted by the pages being made only, and the last page that used each.
    QHash<QByteArray, qint64> m_forThePage;
    qint64 m_page = 0;
    qint64 m_pixelsMade = 0, m_itemPixels = 0;
    qint64 m_controlsMade = 0, m_itemControls = 0;
    qint64 m_pagesMade = 0, m_itemPages = 0;
    QString m_refusal;
    QHash<QByteArray, bool> m_told;
};

// What the items of a print still to come will take, foretold from the items printed before
// them: the items of one source (one problem named again and again, a worksheet) print alike, so
// each item still to come takes at least the least that two or more printed items of its source
// took (one alone does not tell: the first item of a source makes what the others share). A print
// whose items ahead would take it past one of its limits is refused before they are loaded, not
// once the items before the one that passes it are spent.
class PrintForecast {
public:
    // The source of each item in the order they print (empty: not known, foretold as nothing).
    explicit PrintForecast(const QStringList& sources);
    // Item `position` is about to begin, the print having made what `print` says: empty when
    // the items from here on fit, else why they do not, naming the item that would pass the
    // limit (`item`, a position) as a sentence about it ends.
    QString refusal(int position, const PrintPictures& print, int* item) const;
    // Item `position` was printed and took `taken`.
    void itemDone(int position, const PrintPictures::Taken& taken);

private:
    struct Source {
        qint64 remaining = 0;   // items of the source not yet done
        int seen = 0;           // items done
        PrintPictures::Taken least;
    };
    // The least an item of `source` takes, once known.
    bool known(const Source& source) const { return source.seen >= 2; }
    // The pages the items ahead take at the least, on top of `made`: those each item began,
    // or, when more, of the question pages and of the answer pages each, those the items began
    // or, when more, the whole pages their shares of them fill.
    static qint64 pagesAhead(const PrintPictures::Taken& ahead);
    QList<int> m_sourceOf;   // by position: index into m_sources, -1 when not known
    QList<Source> m_sources;
    PrintPictures::Taken m_ahead;   // what the items not done yet are foretold to take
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
