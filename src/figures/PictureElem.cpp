/*
 * Stores a figure's raster picture and moves it between the figure XML and a 32-bit image. ReadXML
 * splits the element's text into lines, turns them into bytes through DecodeBase64Lines and
 * Base64Decode, and passes the bytes to DecodePicture, which sniffs the format, checks the size
 * limits and decodes under the current PictureBudget. The bytes stay in m_read when the picture
 * was decoded and in m_undecoded when it was over budget. LetGoOfDecoded drops the image of a
 * decoded picture, and bitmap() decodes m_read again on its next use. Draw stretches the image
 * into the element's box, or draws a placeholder when over budget, and WriteXML writes PNG or the
 * undecoded bytes back.
 */
#include "figures/PictureElem.h"

#include "figures/ViewPort.h"
#include "figures/shapepainter.h"
#include "platform/Exception.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/xmldom/XmlNode.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <utility>

namespace rir {

namespace {

// The index of a character in this alphabet is its 6-bit value; decodeTable inverts it.
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int SkipMark = -1;
constexpr int EndMark = -2;

// The decoding table of the characters from space to "z".
const std::array<int, 'z' - ' ' + 1>& decodeTable()
{
    // The table is built once, on the first call. Its 91 entries cover space through "z", and each
    // entry starts as SkipMark, so every character in that range that is not in the alphabet is
    // ignored.
    static const auto table = [] {
        std::array<int, 'z' - ' ' + 1> t{};
        t.fill(SkipMark);
        for (int i = 0; i < 64; ++i)
            if (Alphabet[i] <= 'z')
                t[std::size_t(Alphabet[i] - ' ')] = i;
        // "=" is padding: it stops the decoding of the line it is in.
        t[std::size_t('=' - ' ')] = EndMark;
        return t;
    }();
    return table;
}

// Images in these formats are passed through as they are by SetBitmap and DecodePicture instead of
// being converted to ARGB32.
bool is32Bit(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
        || image.format() == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QString Base64Encode(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray Base64Decode(QStringView text)
{
    // Trailing "=" are not data: "TWE=" leaves last 3 and wanted 3*3/4 = 2 bytes. Appending stops
    // once the output holds wanted bytes.
    qsizetype last = text.size();
    while (last > 0 && text[last - 1] == u'=')
        --last;
    const qsizetype wanted = last * 3 / 4;
    QByteArray out;
    out.reserve(wanted);
    const auto& table = decodeTable();
    unsigned buffer = 0;
    int bits = 0;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // Only characters inside the table's range are allowed; anything else raises instead of
        // being skipped.
        if (c < u' ' || c > u'z')
            raiseRangeError();
        const int v = table[std::size_t(c - u' ')];
        if (v == SkipMark)
            continue;
        if (v == EndMark)
            break;
        // Each character adds 6 bits. A byte is taken from the top 8 bits held once at least 8 are
        // held. For "TWE" (19, 22, 4), the second character gives the first byte with 4 bits left
        // over, and the third gives the second byte with 2 bits left over.
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (out.size() < wanted)
                out.append(char((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

// Every 45 bytes give one full 60-character line; only the last line can be shorter and padded.
QStringList EncodeBase64Lines(const QByteArray& bytes)
{
    QStringList lines;
    for (qsizetype i = 0; i < bytes.size(); i += 45)
        lines << Base64Encode(bytes.mid(i, 45));
    return lines;
}

// Each line is decoded on its own, so "=" padding ends only its own line. The bytes of all lines
// are joined in order.
QByteArray DecodeBase64Lines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines)
        out += Base64Decode(line);
    return out;
}

TPictureElement::TPictureElement(TAbstractElement* owner) : TAbstractElement(owner) {}

// Both byte buffers are cleared, so a picture set here is never decoded again from old data or
// written back as old bytes.
void TPictureElement::SetBitmap(const QImage& image)
{
    // Kept as it is when it is 32 bits a pixel already, so that equal pictures share it (a
    // picture read is: see DecodePicture).
    m_bitmap = image.isNull() ? QImage() : is32Bit(image) ? image : image.convertToFormat(QImage::Format_ARGB32);
    m_undecoded.clear();
    m_read.clear();
    m_letGo = false;
}

// Only a picture decoded from read bytes can be dropped, since those bytes are needed to decode it
// again. A bitmap set directly, or one over budget, is kept.
void TPictureElement::LetGoOfDecoded()
{
    if (!m_bitmap.isNull() && !m_read.isEmpty()) {
        m_bitmap = QImage();
        m_letGo = true;
    }
}

// The flag is cleared before decoding, so a failed decode is not retried on each call: the bitmap
// simply stays null.
const QImage& TPictureElement::bitmap() const
{
    // Decoded at 32 bits a pixel, as it was read.
    if (std::exchange(m_letGo, false))
        m_bitmap = DecodePicture(m_read);
    return m_bitmap;
}

void TPictureElement::SetScale(bool value)
{
    // The base class setters are called directly because, once m_scale is false, this class's own
    // SetScaleX and SetScaleY ignore the text. The pixel size is frozen as the scale before the
    // flag changes.
    if (!value && m_scale) {
        TAbstractElement::SetScaleX(QString::number(bitmap().width()));
        TAbstractElement::SetScaleY(QString::number(bitmap().height()));
    }
    m_scale = value;
}

void TPictureElement::SetScaleX(const QString& text)
{
    // With Scale off, width text is dropped, and that includes the width attribute read by
    // ReadXML.
    if (m_scale)
        TAbstractElement::SetScaleX(text);
}

void TPictureElement::SetScaleY(const QString& text)
{
    if (m_scale)
        TAbstractElement::SetScaleY(text);
}

QImage TPictureElement::DecodePicture(const QByteArray& bytes, bool* overBudget)
{
    if (overBudget)
        *overBudget = false;
    // PNG, JPEG, GIF and BMP, within the limits of a figure's picture. Under the document's
    // budget of pictures, one past it stays undecoded (null; the budget says why) and equal
    // pictures share one image.
    const std::optional<GraphicFormat> format = Graphic::sniff(bytes);
    // Icons and metafiles are refused even when they are sniffed; they give a null image like any
    // unreadable data.
    if (!format || *format == GraphicFormat::Icon || *format == GraphicFormat::Metafile)
        return QImage();
    const QSize size = imagecodecs::pictureSize(bytes, *format);
    // The size comes from the data's header before any pixels are decoded. For example, 8192 x
    // 8192 is 67108864 pixels, which is past MaxPixels, so that picture is refused without being
    // decoded.
    if (!imagecodecs::sizeAllowed(size, MaxSide, MaxPixels))
        return QImage();
    Graphic picture(*format);
    try {
        // A decoder failure gives a null image rather than an exception; ReadXML turns that null
        // into its own error.
        picture.loadFromData(bytes);
    } catch (const EInvalidGraphic&) {
        return QImage();
    }
    if (overBudget)
        *overBudget = picture.overBudget();
    QImage image = picture.image();
    if (image.isNull() || is32Bit(image))
        return image;
    // An element draws its picture at 32 bits a pixel. That form is made once per decoded
    // picture: under the document's budget it takes the decoded image's place in the account,
    // which took its pixels at 32 bits each, and the elements of equal pictures share it.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The converted image is handed to the current budget under the same bytes and format class
    // name, so that equal pictures can share it.
    if (PictureBudget* budget = PictureBudget::current(); budget && !image.isNull())
        budget->keepDecoded(bytes, Graphic::className(*format), image);
    return image;
}

void TPictureElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    if (!Visible)
        return;
    TAbstractElement::Draw(painter, viewport, matrix);
    // The element's unit square is mapped to device pixels. min and max allow for a flipped
    // transform, and the -1 makes the QRect inclusive. For example, a=(10,50) and b=(110,0) give
    // left 10, top 0, width 100, height 50.
    const QPoint a = Device(viewport, matrix, 0, 0), b = Device(viewport, matrix, 1, 1);
    const QRect box(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                    QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
    const QImage& picture = bitmap();
    // A null picture is drawn only when it is over budget, and then as a placeholder.
    if (box.isEmpty() || (picture.isNull() && !OverBudget()))
        return;
    // Pixels are drawn only on a 32-bit shape painter whose buffer is an ImageBitmap32 with a
    // direct QPainter. Any other painter gets nothing but the base drawing.
    auto* kit = dynamic_cast<TGR32ShapePainter*>(&painter);
    auto* image = kit ? dynamic_cast<ImageBitmap32*>(&kit->Buffer()) : nullptr;
    QPainter* p = image ? image->directPainter() : nullptr;
    if (!p)
        return;
    if (picture.isNull()) {
        // A picture past the document's budget keeps its place, as a picture of rich text does.
        Graphic::drawPlaceholder(*p, box);
        return;
    }
    // Only the part of the box on the bitmap is drawn; the source part follows it.
    const QRect visible = box.intersected(QRect(0, 0, image->width(), image->height()));
    if (visible.isEmpty())
        return;
    // fx and fy are picture pixels per box pixel. With a 200-pixel-wide picture in a 100-wide box
    // at left -20, visible starts at 0, so the source x is 20*2 = 40 and the source width is 80*2
    // = 160.
    const double fx = double(picture.width()) / box.width(), fy = double(picture.height()) / box.height();
    const QRectF source((visible.left() - box.left()) * fx, (visible.top() - box.top()) * fy, visible.width() * fx,
                        visible.height() * fy);
    p->save();
    p->setClipRect(visible);
    // Source mode copies the picture's pixels, alpha included, over what is under them instead of
    // blending.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    // Smooth scaling follows the figure's shape antialiasing setting.
    p->setRenderHint(QPainter::SmoothPixmapTransform, kit->AntialiasShapes);
    p->drawImage(QRectF(visible), picture, source);
    p->restore();
}

bool TPictureElement::HitTest(const TViewPort&, const TMatrix& matrix, double x, double y)
{
    return HitTestSquare(matrix, x, y);
}

void TPictureElement::ReadXML(const TDomElement& element)
{
    TAbstractElement::ReadXML(element);
    // Width and height default to 10 when the attributes are absent.
    SetScaleX(ExprAttr(element, QStringLiteral("width"), QStringLiteral("10")));
    SetScaleY(ExprAttr(element, QStringLiteral("height"), QStringLiteral("10")));
    const TDomNode* data = element.firstChild();
    if (!data)
        throw Exception(QStringLiteral("The picture has no data"));
    // Only the first child is read. An element there gives empty text, which decodes to no bytes
    // and then fails as unreadable.
    const QString text = data->isElement() ? QString() : data->value();
    if (text.size() > MaxDataChars)
        throw Exception(QStringLiteral("The picture data is too large"));
    QStringList lines;
    qsizetype start = 0;
    // The loop splits on CR, LF or CR LF, with CR LF taken as one break. "AB\r\nCD" gives "AB" and
    // "CD". Empty pieces add no bytes.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
            if (i > start || (i < text.size() && text[i] == u'\r'))
                lines << text.mid(start, i - start);
            if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    const QByteArray bytes = DecodeBase64Lines(lines);
    bool overBudget = false;
    const QImage picture = DecodePicture(bytes, &overBudget);
    // Data over budget is not an error; it is kept to be written back as it was.
    if (picture.isNull() && !overBudget)
        throw Exception(QStringLiteral("The picture data is not a readable picture"));
    SetBitmap(picture);
    // SetBitmap has just cleared both buffers, so these assignments must come after it. Exactly
    // one buffer holds the bytes afterwards.
    m_undecoded = overBudget ? bytes : QByteArray();
    m_read = overBudget ? QByteArray() : bytes;
}

void TPictureElement::WriteXML(TDomElement& parent) const
{
    // A decoded picture is written as PNG, whatever format it was read in. An over-budget picture
    // is written back as its original bytes.
    const QByteArray png = OverBudget() ? m_undecoded : imagecodecs::encodeWithQt(bitmap(), "PNG");
    QString text;
    for (const QString& line : EncodeBase64Lines(png))
        text += line + QStringLiteral("\r\n");
    TDomElement* e = WriteCommon(parent, QStringLiteral("picture"));
    e->setAttribute(QStringLiteral("width"), ScaleX());
    e->setAttribute(QStringLiteral("height"), ScaleY());
    e->appendText(text);
}

} // namespace rir
