// TTDXFigure: the problem object of a "figure" element, a group of figure elements (lines,
// rectangles, ellipses, arcs, polylines, polygons, texts and pictures) shown as a picture in
// the problem text. Figure units are pixels with the origin at the picture's lower-left corner
// and y pointing up. The elements' transform texts may name the problem's variables, so the
// picture follows the values drawn for the problem; it is drawn once, when its control is set
// up. TFigureControl shows the picture on white.
#pragma once

#include "figures/AbsElem.h"
#include "figures/ViewPort.h"
#include "figures/shapepainter.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "platform/richview/SharedLookControl.h"
#include "problem/RIRNamedObject.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace rir {

class TTDXFigure;

class TFigureControl : public QWidget, public TSharedLookControl {
    Q_OBJECT
public:
    explicit TFigureControl(QWidget* parent = nullptr);

    ImageBitmap32& Bitmap() { return m_bitmap; }
    // What the control shows: its own bitmap, or the picture it shares with the other
    // placements of its figure (ShowPicture).
    QImage Picture();
    // Shows a picture drawn for another placement of the same figure, keeping no bitmap of
    // its own.
    void ShowPicture(const QImage& picture);
    TGR32ShapePainter& Painter() { return m_painter; }
    TViewPort& ViewPort() { return m_viewport; }
    // The bitmap's size and the control's, keeping its left and top, the bitmap holding
    // `pixelRatio` pixels to each of the control's own (the screen's pixel density). Without a
    // surface the control takes the size but keeps no bitmap, and shows the crossed box of a
    // control that cannot be drawn.
    void SetFigureSize(int width, int height, bool surface = true, qreal pixelRatio = 1);
    // The screen's pixel density where the control shows (at least 1, at most
    // ImageBitmap32::MaxPixelRatio).
    qreal ScreenRatio() const;
    // The figure that draws the control: it draws again when the control shows on a screen of
    // another pixel density.
    void SetFigure(TTDXFigure* figure) { m_figure = figure; }
    bool HasSurface() const { return m_surface; }
    QSize sizeHint() const override;
    // The picture's, shared by the placements that show it.
    qint64 sharedLookKey() override;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ImageBitmap32 m_bitmap;
    QImage m_shared;
    bool m_surface = true;
    TGR32ShapePainter m_painter{m_bitmap};
    TViewPort m_viewport;
    QPointer<TTDXFigure> m_figure;
};

class TTDXFigure : public TTDXNamedObject, public TPartElement {
    Q_OBJECT
public:
    explicit TTDXFigure(TTDXObjectHolder* owner);
    ~TTDXFigure() override;

    // The most elements one figure holds; reading more fails the figure.
    static constexpr int MaxElements = 20000;
    // The largest drawing surface of a figure; within a problem its pixels also come from the
    // document's budget of pictures and drawings (once for the figure). A figure without a
    // surface shows the crossed box of a control that cannot be drawn.
    static constexpr int MaxSide = 16384;
    static constexpr qint64 MaxPixels = 40'000'000;
    // Whether the figure has a surface of `pixelRatio` pixels to each of its own: the
    // document's budget is charged for those pixels (what a surface that grows adds).
    bool HasSurface(qreal pixelRatio = 1);

    QString Version;
    int Width = 100;
    int Height = 100;
    bool AntialiasShapes = true;
    bool AntialiasText = true;

    QString GetTypeName() const override { return QStringLiteral("Model"); }
    bool IsFigureRoot() const override { return true; }

    // ---- object operations ----
    bool IsOutputObject() override { return true; }
    void SetProblem(TTDXProblem* problem) override;
    void Clear() override;
    // Appends the elements of the element's children (the figure is not cleared first).
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void WriteXML(TDomElement& parent) const override { TPartElement::WriteXML(parent); }
    // The figure text form.
    void ReadText(const QString& text) override;
    void ReadTextLines(const QStringList& lines) override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;

    // Sets the control up and draws every element into its bitmap, or (`share`) shows the
    // picture drawn for another placement while what the drawing reads is the same. The
    // bitmap holds `pixelRatio` pixels to each of the figure's own; without one, the pixel
    // density of the screen the control shows on.
    void DrawInto(TFigureControl& control, bool share = true, std::optional<qreal> pixelRatio = std::nullopt);
    // The picture as the control shows it (white under the drawing); raises Exception for a
    // figure without a drawing surface.
    QImage Render();

    // Lets go of the pictures its elements decoded and of the picture drawn last; drawn again,
    // its pictures decoded again, when it shows.
    void LetGoOfDecodedPictures() override;

    // A new element of a figure XML tag (any case), owned by the owner; none for other tags.
    static bool IsElementTag(const QString& tag);
    static TAbstractElement* CreateElementForTag(const QString& tag, TAbstractElement* owner);

private:
    TAbstractElement* ReadTdlLine(const QString& line, TColor fore, TColor back);

    std::optional<bool> m_hasSurface;   // asked of the budget once
    qint64 m_surfacePixels = 0;         // what the budget gave for it
    // The picture drawn last, with what its drawing read of the problem: a placement set up
    // while those read the same shares it rather than drawing a surface of its own.
    QImage m_drawn;
    QString m_drawnValues;
};

} // namespace rir
