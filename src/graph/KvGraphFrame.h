// The graph control: the coordinate plane of every graph. It owns three axes (AxisX, AxisY and
// a hidden alternate vertical axis), keeps lists of the parts it owns (plots, regions, labels,
// shapes), lays out its plot rectangle inside its client area and paints everything into a
// picture in a fixed order. The picture is rebuilt only when something changed. Each visible
// blob (a draggable marker) gets a transparent layer of its own over the picture, so moving a
// blob redraws only its layer.
//
// The control turns mouse presses, moves and releases and the arrow keys into presses, drags,
// releases, tracking moves and nudges of blobs, clicks in plot values, label hover events,
// cursor shapes and hints for the parts under the pointer. Every input handler keeps what its
// steps raise (a bad expression of a plot, a failing event handler) out of Qt's event loop.
//
// The layout and the painting work on any bitmap surface (PaintGraph), so tests can run them
// on a recording surface without a window.
#pragma once

#include "graph/Component.h"
#include "graph/KvGraphAxis.h"
#include "platform/LogCaught.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/richview/SharedLookControl.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace rir {

class ImageBitmap32;
class TKvGraphPart;
class TKvGraphCustomPlot;
class TKvGraphRegion;
class TKvGraphLabel;
class TKvGraphShape;
class TKvGraphBlob;
class TKvGraphHintWindow;

// Buttons and keys held during a mouse or key event.
enum : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TKvShiftState = unsigned;

enum TKvGraphTitlePosition { tpTop, tpBottom };

using TKvFormatNumberEvent = std::function<QString(TKvCustomGraph& sender, double v, const QString& format)>;
using TKvGraphLabelEvent = std::function<void(TKvCustomGraph& sender, TKvGraphLabel* label, bool& updatGraph)>;

class TKvCustomGraph : public QWidget, public Component, public TSharedLookControl {
public:
    // The picture's largest side; a larger control shows the top-left part that fits.
    static constexpr int MaxPictureSide = 4096;

    explicit TKvCustomGraph(QWidget* parent = nullptr);
    ~TKvCustomGraph() override;

    QString className() const override { return QStringLiteral("TKvCustomGraph"); }

    // ---- properties; every setter redraws only when the value changes ----
    int MarginLeft() const { return m_margin.Left; }
    int MarginTop() const { return m_margin.Top; }
    int MarginRight() const { return m_margin.Right; }
    int MarginBottom() const { return m_margin.Bottom; }
    void SetMarginLeft(int v) { setField(m_margin.Left, v); }
    void SetMarginTop(int v) { setField(m_margin.Top, v); }
    void SetMarginRight(int v) { setField(m_margin.Right, v); }
    void SetMarginBottom(int v) { setField(m_margin.Bottom, v); }
    // Sets all four and redraws, changed or not.
    void SetMargins(int left, int top, int right, int bottom);
    int ExtraMarginLeft() const { return m_extra.Left; }
    int ExtraMarginTop() const { return m_extra.Top; }
    int ExtraMarginRight() const { return m_extra.Right; }
    int ExtraMarginBottom() const { return m_extra.Bottom; }
    void SetExtraMarginLeft(int v) { setField(m_extra.Left, v); }
    void SetExtraMarginTop(int v) { setField(m_extra.Top, v); }
    void SetExtraMarginRight(int v) { setField(m_extra.Right, v); }
    void SetExtraMarginBottom(int v) { setField(m_extra.Bottom, v); }
    TColor PlotColor() const { return m_plotColor; }
    void SetPlotColor(TColor c) { setField(m_plotColor, c); }
    TColor Color() const { return m_color; }
    void SetColor(TColor c) { setField(m_color, c); }
    const Font& GraphFont() const { return m_font; }
    void SetGraphFont(const Font& f) { setField(m_font, f); }
    TKvGraphAxis& AxisX() { return *m_axisX; }
    TKvGraphAxis& AxisY() { return *m_axisY; }
    TKvGraphAxis& AltAxisY() { return *m_altAxisY; }
    bool ShowGrid() const { return m_showGrid; }
    void SetShowGrid(bool v) { setField(m_showGrid, v); }
    TColor GridColor() const { return m_gridColor; }
    void SetGridColor(TColor c) { setField(m_gridColor, c); }
    bool Isotropic() const { return m_isotropic; }
    void SetIsotropic(bool v) { setField(m_isotropic, v); }
    bool SquareGraph() const { return m_squareGraph; }
    void SetSquareGraph(bool v) { setField(m_squareGraph, v); }
    bool IsotropicTopAlign() const { return m_isotropicTopAlign; }
    void SetIsotropicTopAlign(bool v) { setField(m_isotropicTopAlign, v); }
    bool AutoAdjustMargins() const { return m_autoAdjustMargins; }
    void SetAutoAdjustMargins(bool v) { setField(m_autoAdjustMargins, v); }
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& t) { setField(m_title, t); }
    const Font& TitleFont() const { return m_titleFont; }
    void SetTitleFont(const Font& f) { setField(m_titleFont, f); }
    TKvGraphTitlePosition TitlePosition() const { return m_titlePosition; }
    void SetTitlePosition(TKvGraphTitlePosition p) { setField(m_titlePosition, p); }
    int TitleInsetLeft() const { return m_titleInsetLeft; }
    void SetTitleInsetLeft(int v) { setField(m_titleInsetLeft, v); }
    int TitleInsetRight() const { return m_titleInsetRight; }
    void SetTitleInsetRight(int v) { setField(m_titleInsetRight, v); }
    bool ShowOutline() const { return m_showOutline; }
    void SetShowOutline(bool v) { setField(m_showOutline, v); }
    TColor OutlineColor() const { return m_outlineColor; }
    void SetOutlineColor(TColor c) { setField(m_outlineColor, c); }
    bool ClipFunctions() const { return m_clipFunctions; }
    void SetClipFunctions(bool v) { setField(m_clipFunctions, v); }
    int MajorTickLength() const { return m_majorTickLength; }
    void SetMajorTickLength(int v) { setField(m_majorTickLength, v); }
    int MinorTickLength() const { return m_minorTickLength; }
    void SetMinorTickLength(int v) { setField(m_minorTickLength, v); }

    // Number settings that formula labels copy into their equation documents.
    int CurrencyType = 0;
    bool SIComma = false;
    QChar SICommaChar = QChar(u' ');
    bool SICommaDecimal = false;

    TKvFormatNumberEvent OnFormatNumber;
    std::function<void(TKvCustomGraph& sender, double x, double y)> OnPlotClick;
    std::function<void(TKvCustomGraph& sender, int pixelX, int pixelY, double x, double y)> OnPlotRightClick;
    TKvGraphLabelEvent OnLabelEnter;
    TKvGraphLabelEvent OnLabelLeave;
    std::function<void(TKvCustomGraph& sender, TKvShiftState shift, double x, double y)> OnPlotMouseMove;
    // The control's own mouse and key events, fired before the graph's handling. A key
    // handler that sets key to 0 stops the graph's handling of it. Keys are Qt::Key codes.
    std::function<void(TKvCustomGraph& sender, Qt::MouseButton button, TKvShiftState shift, int x, int y)> OnMouseDown;
    std::function<void(TKvCustomGraph& sender, TKvShiftState shift, int x, int y)> OnMouseMove;
    std::function<void(TKvCustomGraph& sender, Qt::MouseButton button, TKvShiftState shift, int x, int y)> OnMouseUp;
    using TKeyDownEvent = std::function<void(TKvCustomGraph& sender, int& key, TKvShiftState shift)>;
    TKeyDownEvent OnKeyDown;
    // Key listeners that take turns: the one attached last is OnKeyDown; when it detaches, the
    // one attached before it gets the keys back. Detaching a listener that no longer has the
    // keys (one attached after it still holds them) only takes it out of the line, and an
    // owner that was never attached changes nothing. An owner attached again moves to the end.
    void AttachKeyDown(const void* owner, TKeyDownEvent handler);
    void DetachKeyDown(const void* owner);
    // Moves the mouse pointer to a client point (the keyboard move of a tracking blob); by
    // default the screen's pointer.
    std::function<void(QPoint clientPoint)> OnWarpPointer;
    // The control's own cursor, shown when no blob asks for another.
    Qt::CursorShape Cursor = Qt::ArrowCursor;

    // The document's account the picture and its layers (one for each visible blob, each as
    // large as the picture) are made through, when one is given (none: they are made freely),
    // and what its reasons call the graph. Controls whose pictures draw the same (at the same
    // size, whatever made them so) share one image of the account; a control whose drawing
    // changes makes its own, and gives back what it held. Layers are each control's own. What
    // the account refuses is refused for good: the control then shows the crossed box of a
    // control that cannot be drawn.
    std::function<PictureBudget*()> PictureAccount;
    QString PictureName;
    bool SurfaceRefused() const { return m_surfaceRefused; }
    // The picture's image while no layer or child widget shows over it (0 otherwise): equal
    // keys at one size print alike.
    qint64 sharedLookKey() override;

    // ---- run-time state ----
    const IntRect& PlotRect() const { return m_plotRect; }
    bool PictureStale() const { return m_pictureStale; }
    int TitleBandLimit = 0;
    int AxisBottomExtent = 0;
    int AxisLeftExtent = 0;

    // ---- parts ----
    int PlotCount() const { return int(m_plots.size()); }
    TKvGraphCustomPlot* GetPlot(int i) const { return at(m_plots, i); }
    int RegionCount() const { return int(m_regions.size()); }
    TKvGraphRegion* GetRegion(int i) const { return at(m_regions, i); }
    int LabelCount() const { return int(m_labels.size()); }
    TKvGraphLabel* GetLabel(int i) const { return at(m_labels, i); }
    int ShapeCount() const { return int(m_shapes.size()); }
    TKvGraphShape* GetShape(int i) const { return at(m_shapes, i); }
    // Every part in the order regions, shapes, plots, labels; null past the end.
    int PartCount() const;
    TKvGraphPart* GetPart(int i) const;

    // A child widget that ClearPartsExcept may free, with its tag. Other child widgets (a
    // docked palette, an in-place editor) are never freed by it.
    void AddPartControl(QWidget* w, int tag);

    // Frees the regions, plots, labels, registered part controls and shapes whose tag differs
    // from tag; tag 0 frees them all.
    void ClearPartsExcept(int tag);
    void ClearParts() { ClearPartsExcept(0); }
    // Copies of the parts owned by source whose tag is in tags, moved into this graph; a part
    // whose copy or move fails is skipped.
    void CopyPartsByTag(Component* source, std::initializer_list<int> tags);
    void CopyPartsByTag(Component* source, const std::vector<int>& tags);
    void SwapAxes();

    // ---- blobs and input ----
    int BlobCount() const { return int(m_blobs.size()); }
    TKvGraphBlob* GetBlob(int i) const { return at(m_blobs, i); }
    TKvGraphBlob* PressedBlob() const { return m_pressedBlob; }
    TKvGraphBlob* SelectedBlob() const { return m_selectedBlob; }
    TKvGraphBlob* TrackingBlob() const { return m_trackingBlob; }
    TKvGraphLabel* HoverLabel() const { return m_hoverLabel; }
    TKvGraphCustomPlot* ClickedPlot() const { return m_clickedPlot; }
    TKvGraphHintWindow* HintWindow() const;
    void SetSelectedBlob(TKvGraphBlob* blob);
    void SetTrackingBlob(TKvGraphBlob* blob);
    TKvGraphBlob* BlobAtPoint(QPoint p);
    void FindClickedPlot(int x, int y);
    bool UpdateLabelHover(int x, int y);
    void UpdateHint(int x, int y);
    // The cursor that the blobs ask for at a client point, or none.
    std::optional<Qt::CursorShape> BlobCursorAt(QPoint p);
    virtual void MouseDown(Qt::MouseButton button, TKvShiftState shift, int x, int y);
    virtual void MouseMove(TKvShiftState shift, int x, int y);
    virtual void MouseUp(Qt::MouseButton button, TKvShiftState shift, int x, int y);
    virtual void KeyDown(int& key, TKvShiftState shift);
    void WarpPointer(QPoint clientPoint);
    // Draws the picture and the blob layers, as a paint does.
    void ComposeTo(QPainter& painter);

    // ---- layout and painting ----
    void CalcPlotRect(Bitmap32& bitmap, const IntRect& clientRect);
    void ApplyAspectRatio();
    virtual void PlaceAxes();
    virtual void PaintGraph(Bitmap32& bitmap);
    virtual void DrawPlotBackground(Bitmap32& bitmap);
    virtual void AdjustPlotRect(Bitmap32& bitmap, IntRect& rect);
    virtual void DrawTitle(Bitmap32& bitmap);
    virtual void DrawPlots(Bitmap32& bitmap);
    virtual void DrawClippedExtras(Bitmap32& bitmap);
    void DrawRegions(Bitmap32& bitmap);
    void GetTitleExtent(Bitmap32& bitmap, int& width, int& height);
    void ExtendTitleBand(int y);
    // Invalidates the window and marks the picture stale.
    virtual void Changed();
    // The picture as last painted (rebuilt first when stale).
    const QImage& Picture();

    int PercentToPixelX(double p) const;
    int PercentToPixelY(double p) const;
    TFixed PercentToFixedX(double p) const;
    TFixed PercentToFixedY(double p) const;
    void DrawVertGuide(Bitmap32& bitmap, TKvGRLineStyle style, double value, TColor32 color);
    void DrawHorzGuide(Bitmap32& bitmap, TKvGRLineStyle style, double value, TColor32 color);

    virtual void DoPlotClick(double x, double y);
    virtual void DoPlotRightClick(int pixelX, int pixelY, double x, double y);

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void notification(Component* c, TOperation op) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct KeyListener {
        const void* Owner;
        TKeyDownEvent Handler;
    };
    std::vector<KeyListener> m_keyListeners;
    template <class T, class V>
    void setField(T& field, const V& value)
    {
        if (field == value)
            return;
        field = value;
        Changed();
    }
    template <class T>
    static T* at(const std::vector<T*>& list, int i)
    {
        return i >= 0 && i < int(list.size()) ? list[std::size_t(i)] : nullptr;
    }
    void SetAllPixelRanges(const IntRect& r);
    void RebuildPicture();
    void RebuildLayers();
    // Clears the surface to the control's colour and paints the graph on it.
    void PaintPicture(Bitmap32& bitmap);
    // The account's refusal: no picture or layers from now on, and the crossed box.
    void RefuseSurface();
    void ApplyCursor(QPoint p);
    // Runs an input step; whatever it raises stays here, out of the event loop.
    template <class F>
    void guarded(F&& f)
    {
        try {
            f();
        } catch (...) {
            logCaught("A graph's mouse or key step");
        }
    }

    TKvOverhang m_margin{20, 20, 20, 20};
    TKvOverhang m_extra;
    TColor m_plotColor = clWindow;
    TColor m_color = clBtnFace;
    Font m_font;
    std::unique_ptr<TKvGraphAxis> m_axisX;
    std::unique_ptr<TKvGraphAxis> m_axisY;
    std::unique_ptr<TKvGraphAxis> m_altAxisY;
    bool m_showGrid = false;
    TColor m_gridColor = clGrayText;
    bool m_isotropic = true;
    bool m_squareGraph = false;
    bool m_isotropicTopAlign = false;
    bool m_autoAdjustMargins = true;
    QString m_title;
    Font m_titleFont;
    TKvGraphTitlePosition m_titlePosition = tpTop;
    int m_titleInsetLeft = 0;
    int m_titleInsetRight = 0;
    bool m_showOutline = false;
    TColor m_outlineColor = clBlack;
    bool m_clipFunctions = true;
    int m_majorTickLength = 5;
    int m_minorTickLength = 3;

    IntRect m_plotRect;
    bool m_pictureStale = true;
    bool m_graphDestroying = false;
    bool m_surfaceRefused = false;
    // The picture shown, of the size it was made for: drawn on the control's own surface
    // without an account, else the account's (with what holds its pixels there).
    QImage m_shown;
    QSize m_shownSize;
    // The pixels to each of the control's own that the picture and its layers were made with:
    // the screen's pixel density.
    qreal m_shownRatio = 1;
    qreal pixelRatio() const;
    std::unique_ptr<ImageBitmap32> m_picture;
    PictureBudget::Hold m_pictureHold;
    PictureBudget::Hold m_layersHold;

    std::vector<TKvGraphCustomPlot*> m_plots;
    std::vector<TKvGraphRegion*> m_regions;
    std::vector<TKvGraphLabel*> m_labels;
    std::vector<TKvGraphShape*> m_shapes;
    std::vector<std::pair<QPointer<QWidget>, int>> m_partControls;
    std::vector<TKvGraphBlob*> m_blobs;
    std::vector<std::unique_ptr<ImageBitmap32>> m_layers;
    TKvGraphBlob* m_pressedBlob = nullptr;
    TKvGraphBlob* m_selectedBlob = nullptr;
    TKvGraphBlob* m_trackingBlob = nullptr;
    TKvGraphLabel* m_hoverLabel = nullptr;
    TKvGraphCustomPlot* m_clickedPlot = nullptr;
    QPointer<QWidget> m_hintWindow;
    int m_dragDX = 0;
    int m_dragDY = 0;
};

// The published form of the graph control; it adds nothing.
class TKvXYGraph : public TKvCustomGraph {
public:
    using TKvCustomGraph::TKvCustomGraph;
    QString className() const override { return QStringLiteral("TKvXYGraph"); }
};

} // namespace rir
