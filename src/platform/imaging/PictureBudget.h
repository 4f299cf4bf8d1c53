// The decoded pixels the pictures of one document may take together. Each picture has its own
// limit (Graphic::MaxPixels); a document of many large pictures is held to this one as well.
// While a budget is in force on the thread (PictureBudget::Scope), a picture read takes its
// pixels from it; one that no longer fits is not decoded: it keeps its bytes and size, draws
// as the framed placeholder and the budget reports it once (OnRefused). A picture read again
// (the same bytes: a step shown again, a printout, a copy) takes nothing more and shares the
// image decoded the first time. Drawing surfaces (figures, graphs, charts) take their pixels
// from the same budget (takeSurface), each surface on its own; the pictures of graphs and
// charts are drawings kept while a control shows them (drawing): equal drawings share one
// image, and its pixels come back when the last control that shows it lets go. Decoding a JPEG costs its pixels
// once for every scan it holds: the JPEGs of a document, those its metafiles hold too, take
// that work from the budget as well (takeDecodingWork). What is made from a picture (the masked
// form an image list draws) is made once per picture and form (derived) and shared by every
// list that shows it.
//
// The same account holds the cells of the document's tables (takeCells): the tables of every
// rich text read for the document (steps, choices, popups, essays, headers) count together,
// and a text read again (a step shown again, a printout) takes nothing more. It holds the
// fonts the document's metafile pictures make as well (fonts): a picture read under the
// budget counts them there whoever draws it, the screen or a print.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <limits>
#include <utility>

namespace rir {

namespace metafile {
struct FontAccount;
}
class Graphic;

class PictureBudget {
public:
    // Without `maxCells` the tables read are held only to each table's and each read's limits.
    explicit PictureBudget(qint64 maxPixels, qint64 maxCells = std::numeric_limits<qint64>::max());
    ~PictureBudget();
    PictureBudget(const PictureBudget&) = delete;
    PictureBudget& operator=(const PictureBudget&) = delete;
    // Another budget put in this one's place: the pictures read under this one take from it.
    PictureBudget& operator=(PictureBudget&&) = default;

    qint64 maxPixels() const { return m_max; }
    qint64 usedPixels() const { return m_used + m_shared->held; }
    qint64 maxCells() const { return m_maxCells; }
    qint64 usedCells() const { return m_usedCells; }
    // How many times a picture or drawing was refused (asked again included), and the size of
    // the last one: a reader that only sees a null picture knows it from these.
    qint64 refusals() const { return m_refusals; }
    QSize lastRefusedSize() const { return m_lastRefusedSize; }
    // Forgets every picture taken (a document loaded afresh).
    void clear();
    // Lets go of the images decoded and made from the pictures (those of the picture files
    // too, whose bytes are set aside out of memory, Graphic::setAside), keeping the pixels
    // taken for them and giving back the work of decoding them: a picture read again is
    // decoded again, taking no more pixels and its work again (a document put aside until it
    // is shown again, its pages printed).
    void forgetDecoded();

    // A picture as the budget knows it: its class (`what`) and a digest of its bytes, so that
    // the account keeps no copy of a large picture's bytes alive.
    struct PictureId {
        QString what;
        QByteArray digest;
        bool operator==(const PictureId&) const = default;
        friend size_t qHash(const PictureId& id, size_t seed = 0) { return qHashMulti(seed, id.what, id.digest); }
    };
    static PictureId idOf(const QByteArray& bytes, const QString& what);
    // True when the picture of these bytes and this size fits: it is then counted (once for
    // the same bytes and `what`). `what` (its class) and `name` (a file's, when it has one)
    // name the picture in the reason given to OnRefused.
    bool admit(const PictureId& id, QSize size, const QString& name = QString());
    bool admit(const QByteArray& bytes, QSize size, const QString& what, const QString& name = QString())
    {
        return admit(idOf(bytes, what), size, name);
    }
    // The image decoded from a picture admitted with these bytes and `what` (null until one
    // is kept), and keeping it so that equal pictures share it.
    QImage decoded(const PictureId& id) const;
    QImage decoded(const QByteArray& bytes, const QString& what) const { return decoded(idOf(bytes, what)); }
    void keepDecoded(const PictureId& id, const QImage& image);
    void keepDecoded(const QByteArray& bytes, const QString& what, const QImage& image)
    {
        keepDecoded(idOf(bytes, what), image);
    }

    // True when a drawing surface of this size fits (`layers` times over, for a drawing kept
    // in layers of that size): it is then counted. A surface that grows takes what it adds to
    // the pixels it took before (`taken`). `what` names it in the reason given to OnRefused.
    bool takeSurface(QSize size, const QString& what, int layers = 1, qint64 taken = 0);

    // What holds pixels taken for a while: they are given back when the last copy goes
    // (unless the budget was cleared since).
    using Hold = std::shared_ptr<const void>;
    // The image of a drawing of `size` whose digest (of what it draws, see DigestBitmap32) is
    // `digest`: the image of an equal drawing that something still holds, shared; or else the
    // one `draw` makes when its pixels fit, kept for the equal drawings that follow. `hold`
    // holds the image's pixels. Null when they do not fit: the drawing is refused (told once
    // for equal drawings). `what` names it in the reason given to OnRefused.
    QImage drawing(const QByteArray& digest, QSize size, const QString& what, const std::function<QImage()>& draw,
                   Hold& hold);
    // True when `layers` surfaces of this size fit: their pixels are taken while `hold` lives.
    bool holdSurface(QSize size, const QString& what, int layers, Hold& hold);

    // The budget as a picture read under it keeps it, to take pixels for what it makes later
    // (the forms it is drawn in): `budget` is the budget while it lives, and none after.
    struct Account {
        PictureBudget* budget = nullptr;
    };
    const std::shared_ptr<Account>& account() const { return m_account.account; }

    // The work of decoding JPEGs (pixels times scans) the budget allows: its pixels read
    // DecodingWorkPerPixel times over. A picture of the budget's size decodes in up to that many
    // scans (a progressive one of the common encoders has about ten), a smaller one in up to
    // imagecodecs::MaxJpegScans; the costliest scans (each refining every coefficient) of 25
    // million pixels take about a second of processor time at 32.
    static constexpr int DecodingWorkPerPixel = 32;
    qint64 maxDecodingWork() const;
    qint64 usedDecodingWork() const { return m_shared->work; }
    // True when this much more work fits: it is then counted. Otherwise `why` (when given)
    // says what the budget allows and has given.
    bool takeDecodingWork(qint64 work, QString* why = nullptr);
    // The same for decoding the admitted picture `id`: its work is counted once, however many
    // times it is decoded while its image is kept, and given back when the decoded images are
    // let go (forgetDecoded), to be taken again when it is decoded again.
    bool takeDecodingWork(const PictureId& id, qint64 work, QString* why = nullptr);
    // The same for a picture that decodes its JPEGs again whenever it is played (a metafile's
    // bitmaps): the work is held while `share` (or a copy of it) lives, and given back when the
    // last one goes (unless the budget was cleared since).
    bool takePlayingWork(qint64 work, std::shared_ptr<const void>& share, QString* why = nullptr);
    // The image `make` gives for `source` in the form `form` (a transparent colour, say), made
    // once while the source lives in this budget and shared by every later caller.
    QImage derived(const QImage& source, quint64 form, const std::function<QImage()>& make);

    // True when a table of `cells` fits in the document's cells: counted then. `source` names
    // the text being read (an equal text read again takes nothing more), `table` the table's
    // place in it and `readBefore` the cells that text made before this table. A table refused
    // is told once per text and place with its reason (`what` names it), as is one a reader
    // refuses for a limit of its own (refuseTable, with the whole reason).
    bool takeCells(const QByteArray& source, int table, qint64 readBefore, qint64 cells, const QString& what);
    void refuseTable(const QByteArray& source, int table, const QString& reason);

    // The account of the fonts the document's metafile pictures make (made with the budget,
    // and afresh when it is cleared).
    const std::shared_ptr<metafile::FontAccount>& fonts() const { return m_fonts; }

    // The picture files the document names are read once each, however many places name them
    // (by the file's path), and their bytes are the account's too: the files of a document
    // may take maxFileBytes together, asked for before a file is read. filePicture answers
    // the picture read from the file at `path` (the placeholder of one refused, whose reason
    // was told when it was read; one whose decoded image was let go and its bytes set aside,
    // Graphic::decodedLetGo, to be decoded again from those bytes, or read again from the
    // file where they could not be set aside, Graphic::bytesLetGo), null while it is not
    // read; keepFilePicture keeps it.
    qint64 maxFileBytes() const { return m_maxFileBytes; }
    qint64 usedFileBytes() const { return m_usedFileBytes; }
    std::shared_ptr<const Graphic> filePicture(const QString& path) const { return m_files.value(path); }
    void keepFilePicture(const QString& path, std::shared_ptr<const Graphic> picture);
    // The bytes still free for files.
    qint64 freeFileBytes() const { return std::max<qint64>(m_maxFileBytes - m_usedFileBytes, 0); }
    // True when a file of `bytes` fits: counted then. Otherwise `why` says, naming the file
    // (`name`), what it would take and what the document may take.
    bool takeFileBytes(qint64 bytes, const QString& name, QString* why);
    // Bytes files may take, for a budget made without a figure of its own.
    void setMaxFileBytes(qint64 bytes) { m_maxFileBytes = bytes; }

    // Told once per picture refused, with the reason in words.
    std::function<void(const QString&)> OnRefused;
    // True the first time the picture `id` is said to show only in part: decoded again after
    // its image was let go, it is not said again for the document.
    bool firstToldInPart(const PictureId& id);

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
    using Key = PictureId;
    // A picture admitted: the image decoded (null until one is kept) and the decoding work it
    // holds of the account.
    struct Admitted {
        QImage image;
        qint64 work = 0;
    };
    struct Held;
    // True when the pixels fit beside those taken; else the reason goes to OnRefused.
    bool fits(qint64 pixels, const QString& description);
    bool take(qint64 pixels, const QString& description);
    std::shared_ptr<Held> hold(qint64 pixels, const QString& description);
    void refused(QSize size);

    qint64 m_max;
    qint64 m_used = 0;
    // What is taken for a while: those who hold it give it back here, also once the budget
    // itself is gone (then to no one).
    struct SharedAccount {
        qint64 work = 0;   // of decoding JPEGs
        qint64 held = 0;   // pixels
        quint64 clearings = 0;
        QHash<QByteArray, std::weak_ptr<Held>> drawings;   // by digest
    };
    std::shared_ptr<SharedAccount> m_shared = std::make_shared<SharedAccount>();
    QSet<QByteArray> m_drawingsRefused;
    qint64 m_maxCells;
    qint64 m_usedCells = 0;
    qint64 m_refusals = 0;
    QSize m_lastRefusedSize;
    QHash<QByteArray, qint64> m_cellsOf;   // the most cells each text read took
    QSet<QByteArray> m_tablesTold;
    QHash<std::pair<qint64, quint64>, QImage> m_derived;   // by source's cache key and form
    QHash<Key, Admitted> m_admitted;
    std::shared_ptr<metafile::FontAccount> m_fonts;
    QSet<Key> m_refused;
    QSet<Key> m_toldInPart;
    qint64 m_maxFileBytes = std::numeric_limits<qint64>::max();
    qint64 m_usedFileBytes = 0;
    QHash<QString, std::shared_ptr<const Graphic>> m_files;   // by path
    // The account stays with the budget's place when another budget is put there.
    struct AccountOfThis {
        std::shared_ptr<Account> account;
        explicit AccountOfThis(PictureBudget* budget) : account(std::make_shared<Account>(Account{budget})) {}
        AccountOfThis(const AccountOfThis&) = delete;
        AccountOfThis& operator=(const AccountOfThis&) { return *this; }
        AccountOfThis& operator=(AccountOfThis&&) noexcept { return *this; }
    };
    AccountOfThis m_account{this};
};

} // namespace rir
