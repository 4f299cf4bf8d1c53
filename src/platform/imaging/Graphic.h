// A picture of one of the stored picture classes. It keeps the bytes it was read from, so
// that writing gives them back unchanged, and a decoded image to draw. Metafiles keep their
// bytes and their size, and are drawn by playing their records.
#pragma once

#include "platform/Color.h"
#include "platform/Exception.h"
#include "platform/imaging/PictureBudget.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QRect;

namespace rir {

namespace metafile {
struct PlayStats;
struct FontAccount;
}
struct MetafilePlaying;

// Picture data that does not decode as its class.
RIR_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
// Picture data that did not decode when an item of the print being made read them before:
// not decoded again, and said only that first time.
RIR_DECLARE_EXCEPTION(EInvalidGraphicSaid, EInvalidGraphic)

enum class GraphicFormat { Bitmap, Icon, Metafile, Jpeg, Gif, Png };

enum class TransparentMode { Auto, Fixed };

class Graphic {
public:
    explicit Graphic(GraphicFormat format) : m_format(format) {}

    GraphicFormat format() const { return m_format; }

    // Registered class names ("TBitmap", "TIcon", "TMetafile", "TJPEGImage", "TGIFImage",
    // "TPngImage") and file extensions.
    static QString className(GraphicFormat f);
    QString className() const { return className(m_format); }
    static std::optional<GraphicFormat> formatFromClassName(QStringView name);
    static QString fileExtension(GraphicFormat f);
    QString fileExtension() const;
    static std::optional<GraphicFormat> formatFromExtension(QStringView ext);
    // The format the bytes look like, by their signature.
    static std::optional<GraphicFormat> sniff(const QByteArray& bytes);

    // Reads the picture from its stream form; raises EInvalidGraphic when it does not decode
    // or its header gives a size past MaxSide or MaxPixels (then nothing is decoded).
    // Under a PictureBudget that it no longer fits, the picture keeps its bytes and size but
    // is not decoded (overBudget) and draws as the framed placeholder; equal bytes read under
    // the same budget share one decoded image. A picture a bound of its decoder stops (a JPEG
    // of endless scans), or whose JPEG decoding work (a metafile's: that of the JPEGs it holds,
    // held while the picture and its copies live) no longer fits the budget, is kept the same
    // way, its reason told to the budget's OnRefused (the log without one). A metafile counts
    // the fonts it makes against its budget's account (PictureBudget::fonts) wherever it is
    // drawn. `name` (a file's) names the picture in the reasons its budget is told. While a
    // print is made (PrintPictures), a picture that did not decode for one of its items is not
    // decoded again for another: it raises EInvalidGraphicSaid, or is kept refused, without a
    // word (the print said it once).
    void loadFromData(const QByteArray& bytes, const QString& name = QString());
    bool overBudget() const { return m_overBudget; }
    // Loads a picture file by its extension; raises EFOpenError when the file cannot be read.
    static std::shared_ptr<Graphic> loadFromFile(const QString& path);
    // A picture made from an image (stream form encoded on demand).
    static std::shared_ptr<Graphic> fromImage(const QImage& image, GraphicFormat format = GraphicFormat::Bitmap);
    // What stands where a picture could not be made (data that do not decode, a file that
    // cannot be read): the framed placeholder of PlaceholderSize, keeping the bytes it was
    // given as its stream form, so that a text written back holds them as they came.
    static std::shared_ptr<Graphic> placeholder(GraphicFormat format, const QByteArray& bytes = {});
    static constexpr QSize PlaceholderSize{32, 32};
    // All the registered class names, for a message: "TBitmap, TIcon, ...".
    static QString classNames();

    // The stream form: the bytes read, or the image encoded in the picture's format.
    QByteArray streamForm() const;
    void saveToFile(const QString& path) const;

    bool isEmpty() const { return m_size.isEmpty(); }
    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    // The decoded image (null for metafiles).
    const QImage& image() const { return m_image; }

    // Bitmaps may be drawn transparent: in auto mode the bottom-left pixel's colour is the
    // transparent colour, in fixed mode `transparentColor`.
    bool transparent = false;
    TransparentMode transparentMode = TransparentMode::Auto;
    TColor transparentColor = clBlack;

    void draw(QPainter& p, const QRect& target) const;
    // What stands in the place of a picture that is not drawn (past its document's budget):
    // grey within a grey frame, with both diagonals.
    static void drawPlaceholder(QPainter& p, const QRect& target);

    std::shared_ptr<Graphic> clone() const { return std::make_shared<Graphic>(*this); }
    // A copy that keeps the picture's bytes, class and size but lets go of its decoded image,
    // to stand for it while its document is not shown; null when it has no decoded image of
    // its own to let go (a metafile, a picture refused, one made from an image). Such a copy
    // is read again from its bytes (decodedLetGo) before it is shown.
    std::shared_ptr<Graphic> withoutDecoded() const;
    bool decodedLetGo() const { return m_letGo; }
    // A copy for a picture whose document is put aside: its bytes are kept out of the
    // process's memory, in the process's one temporary file of them, which no folder names and
    // which keeps equal bytes once however many pictures set them aside; it lets go of what was
    // decoded or played of them, and streamForm reads them back. Decoded pictures and metafiles
    // are read again from those bytes (decodedLetGo) before they are shown. Where that file
    // cannot take them (it holds MaxBytesAside, its folder keeps FolderSpaceKept free, or it
    // cannot be written) they are not kept at all: the copy has no bytes (bytesLetGo, with
    // the reason) and is to be read again from where they came from before it shows, placeholder
    // or not. Null when there is nothing to put aside.
    std::shared_ptr<Graphic> setAside() const;
    // The bytes this picture was read from are those `from` set aside (read back from there):
    // when this one is set aside they are not written again.
    void keepAsideOf(const Graphic& from);
    // How many bytes setAside let go without keeping them (0: none), and why they could not
    // be kept (the temporary folder named).
    qint64 bytesLetGo() const { return m_bytesLetGo; }
    const QString& bytesLetGoReason() const { return m_bytesLetGoReason; }
    // True when `bytes` are those the picture was read from (by their size and digest).
    bool readFrom(const QByteArray& bytes) const;
    // The most bytes the pictures set aside take together in their file, and what the file
    // leaves free in its folder for other temporary files (the copies of documents fetched, a
    // problem document being at most 4 MB).
    static constexpr qint64 MaxBytesAside = qint64(1) << 30;
    static constexpr qint64 FolderSpaceKept = 16 * 1024 * 1024;
    // The bytes the pictures set aside hold in that file: what tests count.
    static qint64 BytesSetAside();

    // Largest picture taken in: either side and the pixel count.
    static constexpr int MaxSide = 16384;
    static constexpr qint64 MaxPixels = 40'000'000;
    // A metafile picture printed (played for a printer or a page's recording) whose playing
    // records more than this many bytes of drawing goes to paper as one image at the
    // printer's resolution, of at most MaxPrintPixels, made once and kept once by every page
    // that shows it: its drawing would be written again at every place it stands.
    static constexpr qint64 HeavyRecordingBytes = 4 * 1024 * 1024;
    static constexpr qint64 MaxPrintPixels = 16'000'000;
    // Lets go of what printed metafile pictures made (a print's pages are drawn: they hold
    // what they need).
    static void ForgetPrintedMetafiles();
    // How many times the process ran a decoder over a picture's bytes (a picture shared with
    // one decoded before, or refused before decoding, runs none): what tests and benchmarks
    // count.
    static qint64 Decodings();

private:
    GraphicFormat m_format;
    bool m_overBudget = false;
    bool m_letGo = false;
    QByteArray m_bytes;
    // The bytes kept in a temporary file while the picture is set aside (setAside).
    struct BytesAside;
    std::shared_ptr<const BytesAside> m_aside;
    qint64 m_bytesLetGo = 0;
    QString m_bytesLetGoReason;
    // The picture's bytes as its budget knows them (made when first asked for, for a picture
    // read under no budget).
    mutable PictureBudget::PictureId m_id;
    const PictureBudget::PictureId& pictureId() const;
    QImage m_image;
    QSize m_size;
    // Metafiles: the picture played at the size last drawn on a screen (`m_screenPixels`),
    // shared with the places of its document that draw equal bytes at that size; or, where
    // the document's meter refused that playing, another playing of it drawn scaled.
    mutable std::shared_ptr<const MetafilePlaying> m_screen;
    mutable QSize m_screenPixels;
    // Metafiles: the work of the playings the document's meter refused for this place, held
    // on the meter while it stands.
    mutable std::shared_ptr<const void> m_refusedWork;
    mutable QByteArray m_digest;  // metafiles: the digest of the bytes, once they are drawn
    std::shared_ptr<const void> m_playingWork;   // metafiles: the decoding work their budget holds for them
    // Metafiles: the fonts account of the document they were read for (its budget's), which
    // every playing counts its fonts against; none for a picture read under no budget.
    std::shared_ptr<metafile::FontAccount> m_fonts;

    // Reads the picture (loadFromData), its key among the print's pictures being `printKey`.
    void decode(const QByteArray& bytes, const QString& name, const QByteArray& printKey);
    bool drawMetafile(QPainter& p, const QRect& target) const;
    // A bitmap drawn transparent: its form without the key colour, made at the size drawn.
    void drawTransparent(QPainter& p, const QRect& target) const;
    // The account of the budget the picture was read under (none without one), which the
    // forms it is drawn in take their pixels from.
    std::shared_ptr<PictureBudget::Account> m_account;
    // The transparent form drawn last on a screen, with the pixels it holds of the account;
    // or the size and key the account refused.
    struct KeyedForm {
        QImage image;
        QRgb key = 0;
        QSize size;
        bool refused = false;
        PictureBudget::Hold hold;
    };
    mutable KeyedForm m_keyed;
    // Says in the log, once for the picture (on the screen, once for its document's pictures of
    // equal bytes with it; on paper once per print), that a playing stopped at a bound of the
    // player.
    void logStop(const metafile::PlayStats& stats, bool onScreen) const;
    // The picture played into an image of `pixels` for a screen: the one its document played
    // at that size for another place, or a new playing (null when no image can be made),
    // which the document's meter may refuse when another playing can stand in (`standIn`).
    std::shared_ptr<const MetafilePlaying> playedOnScreen(QSize pixels, bool standIn) const;
    // The playing of the picture its document keeps that stands, drawn scaled, for one of
    // `pixels` the meter refuses (on `paper` or a screen); null when none is kept.
    std::shared_ptr<const MetafilePlaying> standIn(QSize pixels, bool paper) const;
    // What draws for `played`: itself; where the document's meter refused it, `standIn` for
    // a picture drawn before (said once for the picture); or null, the picture not shown at all
    // (said once, by the playing that found it so), drawn as the placeholder from then on.
    std::shared_ptr<const MetafilePlaying> drawnFrom(std::shared_ptr<const MetafilePlaying> played,
                                                     std::shared_ptr<const MetafilePlaying> standIn) const;
    const QByteArray& digest() const;
    mutable bool m_stopLogged = false;
    // Metafiles: true when the document's meter of work refused the picture before it was
    // ever drawn (it then draws as the placeholder from here on).
    mutable bool m_refusedByDocument = false;
};

} // namespace rir
