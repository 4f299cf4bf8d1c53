// A raster picture in a figure, stretched into the element's box. The picture travels in the
// figure XML as the text of its "picture" element: the file encoded in base64 (standard
// alphabet, "=" padding) in lines of 45 encoded bytes, each line ended by CR LF. PNG is
// written; PNG, JPEG, GIF and BMP are read.
#pragma once

#include "figures/AbsElem.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

namespace rir {

class TPictureElement : public TAbstractElement {
public:
    explicit TPictureElement(TAbstractElement* owner);
    QString GetTypeName() const override { return QStringLiteral("Picture"); }

    // The largest picture data read (characters of the element's text).
    static constexpr qsizetype MaxDataChars = 16ll * 1024 * 1024;
    // The largest picture decoded.
    static constexpr int MaxSide = 16384;
    static constexpr qint64 MaxPixels = 32ll * 1024 * 1024;

    const QImage& Bitmap() const { return bitmap(); }
    void SetBitmap(const QImage& image);
    bool Scale() const { return m_scale; }
    // Turning Scale off sets the scales to the picture's pixel size and freezes them.
    void SetScale(bool value);
    void SetScaleX(const QString& text) override;
    void SetScaleY(const QString& text) override;

    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y) override;
    // A bad character, data that is no picture or no data at all raise.
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& parent) const override;

    // Picture data of any of the read formats; a null image when it is none. Under the
    // document's budget of pictures (PictureBudget), a picture past it is not decoded: null,
    // with `overBudget` set (the budget says why); equal pictures share one image.
    static QImage DecodePicture(const QByteArray& bytes, bool* overBudget = nullptr);
    // Whether the picture was read past the document's budget: it is then not drawn, and
    // written back as it was read.
    bool OverBudget() const { return !m_undecoded.isEmpty(); }
    // Lets go of the decoded picture of one read from its data, which it keeps: it is decoded
    // again (under the budget in force then) when it is drawn, written or asked for.
    void LetGoOfDecoded() override;

private:
    // The picture, decoded again first when it was let go.
    const QImage& bitmap() const;
    mutable QImage m_bitmap;
    QByteArray m_undecoded;   // the bytes of a picture past the budget
    QByteArray m_read;        // the bytes of a picture decoded from its data
    mutable bool m_letGo = false;
    bool m_scale = true;
};

QString Base64Encode(const QByteArray& bytes);
// One line: characters from space to "z" outside the alphabet are skipped, "=" ends the line,
// a character below space or above "z" raises ERangeError.
QByteArray Base64Decode(QStringView text);
QStringList EncodeBase64Lines(const QByteArray& bytes);
QByteArray DecodeBase64Lines(const QStringList& lines);

} // namespace rir
