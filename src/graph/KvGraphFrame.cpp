/*
 * A graph widget that owns its parts as components and sorts them into region, shape, plot, label
 * and blob lists as the component notifications arrive. Painting is lazy: Changed marks the
 * picture stale, and Picture rebuilds it on the next paint. The rebuild lays out the plot
 * rectangle from the axes, margins and aspect mode, then paints into the graph's own image or into
 * one shared through a picture account keyed by a description of the drawing. Each visible blob
 * gets a transparent layer of its own, composed over the picture. Mouse and key input is routed to
 * the blobs first, then to labels, plots, hints and the user's handlers.
 */
#include "graph/KvGraphFrame.h"

#include "graph/KvGraphBlob.h"
#include "graph/KvGraphHintWindow.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphPart.h"
#include "graph/KvGraphScatter.h"
#include "graph/RegionFill.h"
#include "platform/LogCaught.h"
#include "platform/bitmap/DigestBitmap32.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "platform/richview/RVReportHelper.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace rir {

namespace {

// The region pass's silhouette colour.
constexpr TColor32 BoundaryColor = 0xFFFEFEFEu;

// Removes only the first occurrence of c. A list that does not hold it is left unchanged.
template <class T>
void eraseOne(std::vector<T*>& list, Component* c)
{
    const auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end())
        list.erase(it);
}

// Frees each part of the list whose tag differs from tag (all for tag 0), walking by index:
// freeing takes the part out of the list.
template <class T>
void freeParts(std::vector<T*>& list, int tag)
{
    std::size_t i = 0;
    // The index advances only past a kept part. A freed part leaves through notification with
    // opRemove, and the next part slides into slot i.
    while (i < list.size()) {
        T* p = list[i];
        if (tag == 0 || p->tag() != tag)
            Component::free(p); // the graph's notification erases it
        else
            ++i;
    }
}

} // namespace

TKvCustomGraph::TKvCustomGraph(QWidget* parent) : QWidget(parent)
{
    // The platform's default font size, 8 points, in Arial.
    m_font = Font(QStringLiteral("Arial"), 8);
    m_titleFont = m_font;
    // The second argument matches the SetVertical value that SwapAxes later gives each axis: one
    // horizontal axis and two vertical ones.
    m_axisX = std::make_unique<TKvGraphAxis>(this, false);
    m_axisY = std::make_unique<TKvGraphAxis>(this, true);
    m_altAxisY = std::make_unique<TKvGraphAxis>(this, true);
    // Built quietly: the alternate axis starts hidden, on the right, without grid.
    m_altAxisY->SetVisible(false);
    m_altAxisY->SetLocation(aoMaximum);
    m_altAxisY->SetShowGrid(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    RegisterGraphLabelClass();
    RegisterGraphPlotClasses();
    // Blob classes are registered for cloning by class name, which CloneComponent in
    // CopyPartsByTag relies on.
    RegisterGraphBlobClasses();
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking delivers moves without a pressed button. The tracking blob, label hover and
    // hints all need them.
    setMouseTracking(true);
    // The first Picture call, made from the first paint, builds the picture and the layers.
    m_pictureStale = true;
}

TKvCustomGraph::~TKvCustomGraph()
{
    // Set first so that Changed, reached through notification as each part is freed, neither
    // schedules an update nor marks the picture.
    m_graphDestroying = true;
    // UpdateHint builds the hint window without a parent, so it is deleted here.
    delete m_hintWindow.data();
    // The parts go first, while the graph is whole: their removal updates the lists.
    while (componentCount() > 0)
        Component::free(component(componentCount() - 1));
}

void TKvCustomGraph::Changed()
{
    if (m_graphDestroying)
        return;
    // update only queues a paint. The flag is set before that paint reaches Picture, so Picture
    // rebuilds.
    update();
    m_pictureStale = true;
}

void TKvCustomGraph::SetMargins(int left, int top, int right, int bottom)
{
    // The margins are lower bounds on the plot rectangle's edges. CalcPlotRect applies them after
    // the automatic shrink.
    m_margin = {left, top, right, bottom};
    Changed();
}

void TKvCustomGraph::notification(Component* c, TOperation op)
{
    // The base does its own bookkeeping first. A notification about the graph itself stops there.
    Component::notification(c, op);
    if (c == this)
        return;
    if (op == opRemove) {
        // Whatever the input state refers to goes with the component.
        if (c == m_pressedBlob)
            m_pressedBlob = nullptr;
        if (c == m_selectedBlob)
            m_selectedBlob = nullptr;
        if (c == m_trackingBlob)
            m_trackingBlob = nullptr;
        if (c == m_hoverLabel)
            m_hoverLabel = nullptr;
        if (c == m_clickedPlot)
            m_clickedPlot = nullptr;
        // The blob's layer stays owned by m_layers, so its pointer is dropped. Changed runs only
        // when the blob was listed, that is, owned directly by the graph.
        if (auto* b = dynamic_cast<TKvGraphBlob*>(c)) {
            b->Layer = nullptr;
            if (std::find(m_blobs.begin(), m_blobs.end(), b) != m_blobs.end()) {
                eraseOne(m_blobs, c);
                Changed();
            }
        }
    }
    // Only blobs the graph owns directly join m_blobs. A blob inserted under another owner falls
    // through to the type checks below.
    if (op == opInsert && c->owner() == this) {
        if (auto* b = dynamic_cast<TKvGraphBlob*>(c)) {
            m_blobs.push_back(b);
            Changed();
            return;
        }
    }
    // Each other inserted component goes into the list of the first type it matches, checked in
    // this order. A component of none of these types is ignored.
    if (op == opInsert) {
        if (auto* p = dynamic_cast<TKvGraphCustomPlot*>(c))
            m_plots.push_back(p);
        else if (auto* r = dynamic_cast<TKvGraphRegion*>(c))
            m_regions.push_back(r);
        else if (auto* l = dynamic_cast<TKvGraphLabel*>(c))
            m_labels.push_back(l);
        else if (auto* s = dynamic_cast<TKvGraphShape*>(c))
            m_shapes.push_back(s);
        else
            return;
        Changed();
        return;
    }
    // Every other operation erases c from all four lists. Changed runs only when the total size
    // drops, which means one of them held c.
    const std::size_t before = m_plots.size() + m_regions.size() + m_labels.size() + m_shapes.size();
    eraseOne(m_plots, c);
    eraseOne(m_regions, c);
    eraseOne(m_labels, c);
    eraseOne(m_shapes, c);
    if (m_plots.size() + m_regions.size() + m_labels.size() + m_shapes.size() != before)
        Changed();
}

int TKvCustomGraph::PartCount() const
{
    // The count leaves out blobs and follows the same list order GetPart uses.
    return int(m_regions.size() + m_shapes.size() + m_plots.size() + m_labels.size());
}

TKvGraphPart* TKvCustomGraph::GetPart(int i) const
{
    if (i < 0)
        return nullptr;
    const std::size_t k = std::size_t(i);
    // Indices run through the lists one after another. With 2 regions and 3 shapes, index 3 is
    // shapes[1] (3 − 2) and index 5 is plots[0]. An index past all lists gives null.
    std::size_t base = 0;
    if (k < base + m_regions.size())
        return m_regions[k - base];
    base += m_regions.size();
    if (k < base + m_shapes.size())
        return m_shapes[k - base];
    base += m_shapes.size();
    if (k < base + m_plots.size())
        return m_plots[k - base];
    base += m_plots.size();
    if (k < base + m_labels.size())
        return m_labels[k - base];
    return nullptr;
}

void TKvCustomGraph::AddPartControl(QWidget* w, int tag)
{
    // Held through QPointer, so a widget deleted elsewhere reads as null and ClearPartsExcept
    // drops its entry.
    if (w)
        m_partControls.emplace_back(QPointer<QWidget>(w), tag);
}

void TKvCustomGraph::ClearPartsExcept(int tag)
{
    // Tag 0 frees every part. Any other tag keeps exactly the parts that carry it and frees the
    // rest.
    freeParts(m_regions, tag);
    Changed();
    freeParts(m_plots, tag);
    freeParts(m_labels, tag);
    // Only the child widgets registered as parts; a palette or an in-place editor stays.
    for (auto it = m_partControls.begin(); it != m_partControls.end();) {
        if (it->first.isNull()) {
            it = m_partControls.erase(it);
        } else if (tag == 0 || it->second != tag) {
            delete it->first.data();
            it = m_partControls.erase(it);
        } else {
            ++it;
        }
    }
    Changed();
    freeParts(m_shapes, tag);
}

void TKvCustomGraph::CopyPartsByTag(Component* source, std::initializer_list<int> tags)
{
    CopyPartsByTag(source, std::vector<int>(tags));
}

void TKvCustomGraph::CopyPartsByTag(Component* source, const std::vector<int>& tags)
{
    if (!source)
        return;
    // The list is a snapshot, so copies added when source is this graph are not visited again.
    const std::vector<Component*> items = source->components();
    for (Component* c : items) {
        auto* part = dynamic_cast<TKvGraphPart*>(c);
        if (!part || std::find(tags.begin(), tags.end(), part->tag()) == tags.end())
            continue;
        try {
            // The clone stays in the unique_ptr until it is handed to this graph. A throw while
            // cloning or re-owning frees it here, and release only gives up ownership after
            // re-owning succeeds.
            std::unique_ptr<Component> copy = CloneComponent(*part);
            ChangeComponentOwner(copy.get(), this);
            copy.release();
        } catch (...) {
            // A part that cannot be copied is left out.
        }
    }
}

void TKvCustomGraph::SwapAxes()
{
    // The axis objects swap with all their settings. Only the orientation is then set back. The
    // alternate axis stays where it is.
    std::swap(m_axisX, m_axisY);
    m_axisX->SetVertical(false);
    m_axisY->SetVertical(true);
}

// ---- layout ----

void TKvCustomGraph::SetAllPixelRanges(const IntRect& r)
{
    // The vertical axes run from bottom to top, so larger values sit higher on the screen.
    m_axisX->SetPixelRange(r.left, r.right);
    m_axisY->SetPixelRange(r.bottom, r.top);
    m_altAxisY->SetPixelRange(r.bottom, r.top);
}

void TKvCustomGraph::PlaceAxes()
{
    const IntRect& r = m_plotRect;
    // Each axis line is kept inside the plot rectangle. For example, a y axis line at pixel 20
    // with plot left 40 moves to 40.
    auto clampTo = [](int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); };
    m_axisY->SetLinePixel(clampTo(m_axisY->GetLinePixel(), r.left, r.right));
    m_altAxisY->SetLinePixel(clampTo(m_altAxisY->GetLinePixel(), r.left, r.right));
    m_axisX->SetLinePixel(clampTo(m_axisX->GetLinePixel(), r.top, r.bottom));
}

void TKvCustomGraph::GetTitleExtent(Bitmap32& bitmap, int& width, int& height)
{
    width = height = 0;
    if (m_title.isEmpty())
        return;
    // The bitmap's font is put back so that later text on the same bitmap keeps its font.
    const Font saved = bitmap.font();
    bitmap.setFont(m_titleFont);
    TextExtentWrapped(bitmap, m_title, 2, this->width() - m_titleInsetLeft - m_titleInsetRight, width, height);
    bitmap.setFont(saved);
}

// A hook for derived graphs that runs before margins and extras apply. The base leaves the
// rectangle as it is.
void TKvCustomGraph::AdjustPlotRect(Bitmap32&, IntRect&)
{
}

void TKvCustomGraph::CalcPlotRect(Bitmap32& bitmap, const IntRect& r)
{
    IntRect p = r;
    const int w = r.width(), h = r.height();
    // A first layout over the whole rectangle lets each axis measure how far its labels overhang
    // the plot. Each side then shrinks by the larger overhang of the x and y axes.
    if (m_autoAdjustMargins) {
        m_plotRect = r;
        SetAllPixelRanges(r);
        PlaceAxes();
        TKvOverhang ox, oy;
        m_axisX->CalcOverhang(bitmap, ox);
        m_axisY->CalcOverhang(bitmap, oy);
        // A hidden alternate axis adds no overhang. A visible one widens each side to the larger
        // of the two vertical axes.
        if (m_altAxisY->Visible()) {
            TKvOverhang oa;
            m_altAxisY->CalcOverhang(bitmap, oa);
            oy = {std::max(oy.Left, oa.Left), std::max(oy.Top, oa.Top), std::max(oy.Right, oa.Right),
                  std::max(oy.Bottom, oa.Bottom)};
        }
        p.bottom -= std::max(ox.Bottom, oy.Bottom);
        p.top += std::max(ox.Top, oy.Top);
        // A title in its alternate position takes its text height below the plot for x. For y, its
        // text height plus 5 pixels is taken on the left.
        if (!m_axisX->Title().isEmpty() && m_axisX->AltTitlePos()) {
            bitmap.setFont(m_axisX->TitleFont());
            p.bottom -= TextExtent32(bitmap, m_axisX->Title(), m_axisX->TextAlias()).height();
        }
        if (!m_axisY->Title().isEmpty() && m_axisY->AltTitlePos()) {
            bitmap.setFont(m_axisY->TitleFont());
            p.left += 5 + TextExtent32(bitmap, m_axisY->Title(), m_axisY->TextAlias()).height();
        }
        if (!m_title.isEmpty()) {
            int tw = 0, th = 0;
            GetTitleExtent(bitmap, tw, th);
            if (m_titlePosition == tpTop)
                p.top += th;
            else
                p.bottom -= th;
        }
        p.left += std::max(ox.Left, oy.Left);
        p.right -= std::max(ox.Right, oy.Right);
    }
    AdjustPlotRect(bitmap, p);
    // The margins are minimums; the extras always come off. For example, with width 400, right
    // margin 10 and p.right 395, p.right becomes 390, and an extra right of 5 makes it 385.
    p.left = std::max(p.left, m_margin.Left);
    p.top = std::max(p.top, m_margin.Top);
    p.bottom = std::min(p.bottom, h - m_margin.Bottom);
    p.right = std::min(p.right, w - m_margin.Right);
    p.left += m_extra.Left;
    p.top += m_extra.Top;
    p.right -= m_extra.Right;
    p.bottom -= m_extra.Bottom;
    // A collapsed side becomes 1 pixel wide at the centre of r, so the axes never get a pixel
    // range of zero length.
    if (p.right <= p.left) {
        p.left = (r.left + r.right) / 2;
        p.right = p.left + 1;
    }
    if (p.top >= p.bottom) {
        p.top = (r.top + r.bottom) / 2;
        p.bottom = p.top + 1;
    }
    m_plotRect = p;
    SetAllPixelRanges(p);
}

void TKvCustomGraph::ApplyAspectRatio()
{
    int l = m_plotRect.left, t = m_plotRect.top, r = m_plotRect.right, b = m_plotRect.bottom;
    if (m_isotropic) {
        // g is the y value span over the x value span, and f is the rectangle's height over its
        // width. Isotropic means one value unit spans the same pixels on both axes.
        double g = std::fabs((m_axisY->Maximum() - m_axisY->Minimum()) / (m_axisX->Maximum() - m_axisX->Minimum()));
        if (!std::isfinite(g))
            g = 0;
        const double f = l == r ? 0 : std::fabs(double(b - t) / double(r - l));
        // When the rectangle is too tall, the height shrinks to width × g. For example, 400×300
        // with an x span of 10 and a y span of 5 gives g = 0.5, f = 0.75, a new height of 200 and
        // d = 100. Centred, top moves down 50 and bottom moves up 50.
        if (g < f) {
            const double newH = std::nearbyint(double(r - l) * g);
            const int d = (b - t) - int(newH);
            // Top alignment keeps the top edge and moves only the bottom up by d.
            if (m_isotropicTopAlign) {
                b -= d;
            } else {
                t += d / 2;
                b -= d - d / 2;
            }
        } else if (f != 0 && g != 0) {
            // g = 0 (an unreadable ratio) keeps the rectangle: no width fits it.
            const double newW = std::nearbyint(std::min(double(b - t) / g, 1e9));
            // Otherwise the width shrinks to height / g and stays centred. The 1e9 cap keeps a
            // tiny g from overflowing the int.
            const int d = (r - l) - int(newW);
            l += d / 2;
            r -= d - d / 2;
        }
    } else if (m_squareGraph) {
        const int w = r - l, h = b - t;
        // A square graph keeps the smaller side and centres it. For example, 400×300 gives left +
        // 50 and a width of 300.
        if (h < w) {
            l += (w - h) / 2;
            r = l + h;
        } else {
            t += (h - w) / 2;
            b = t + w;
        }
    } else {
        // With neither mode, the rectangle and the pixel ranges stay as CalcPlotRect set them.
        return;
    }
    m_plotRect = {l, t, r, b};
    SetAllPixelRanges(m_plotRect);
}

void TKvCustomGraph::ExtendTitleBand(int y)
{
    // For a bottom title, the band limit only grows downward (largest y); for a top title, it only
    // grows upward (smallest y). DrawTitle places the title beyond it.
    if (m_titlePosition == tpBottom)
        TitleBandLimit = std::max(TitleBandLimit, y);
    else
        TitleBandLimit = std::min(TitleBandLimit, y);
}

// ---- painting ----

void TKvCustomGraph::DrawPlotBackground(Bitmap32& bitmap)
{
    const IntRect& r = m_plotRect;
    TArrayOfFixedPoint box = {FixedPoint(r.left, r.top), FixedPoint(r.right, r.top), FixedPoint(r.right, r.bottom),
                              FixedPoint(r.left, r.bottom)};
    // The rectangle is filled as a polygon in the plot colour, made opaque.
    bitmap.polyPolygon({box}, OpaqueColor32(m_plotColor), pfAlternate, false);
}

void TKvCustomGraph::DrawTitle(Bitmap32& bitmap)
{
    if (m_title.isEmpty())
        return;
    bitmap.setFont(m_titleFont);
    IntRect box{m_titleInsetLeft, 0, width() - m_titleInsetRight, 0};
    // The first call only measures the wrapped height. The title then starts at the band limit
    // when below the plot, or ends at it when above.
    DrawText32(bitmap, m_title, 2, 0, box, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    const int h = box.height();
    const int top = m_titlePosition == tpBottom ? TitleBandLimit : TitleBandLimit - h;
    IntRect at{m_titleInsetLeft, top, width() - m_titleInsetRight, top + h};
    // The font colour's alpha is forced to opaque.
    DrawText32(bitmap, m_title, 2, m_titleFont.color().rgba() | 0xFF000000u, at, DT_WORDBREAK | DT_CENTER);
}

// A hook drawn inside the plot clip, after the clipped plots and before the clip is restored.
void TKvCustomGraph::DrawClippedExtras(Bitmap32&)
{
}

void TKvCustomGraph::DrawPlots(Bitmap32& bitmap)
{
    auto drawPlot = [&](TKvGraphCustomPlot* p) {
        try {
            p->Draw(bitmap, false, 0xFFFFFFFFu);
        } catch (...) {
            // A plot that fails draws nothing; the picture goes on.
        }
    };
    // A snapshot, so a plot that changes the part lists while drawing does not disturb the loops.
    const std::vector<TKvGraphCustomPlot*> plots = m_plots;
    const std::optional<IntRect> savedClip = bitmap.clipRect();
    if (m_clipFunctions) {
        // The plots are kept inside the plot rectangle extended by one pixel to the right
        // and to the bottom.
        const IntRect& r = m_plotRect;
        bitmap.setClipRect(IntRect{r.left, r.top, r.right + 1, r.bottom + 1});
    }
    // Clipped plots are drawn first. NoClip plots come after the clip is restored, over everything
    // drawn so far.
    for (TKvGraphCustomPlot* p : plots)
        if (p->Visible() && !p->NoClip())
            drawPlot(p);
    DrawClippedExtras(bitmap);
    bitmap.setClipRect(savedClip);
    for (TKvGraphCustomPlot* p : plots)
        if (p->Visible() && p->NoClip())
            drawPlot(p);
}

void TKvCustomGraph::DrawRegions(Bitmap32& bitmap)
{
    // Regions are flood filled from seed pixels. Their boundaries are the plot frame and every
    // plot not marked NoRegion, drawn in BoundaryColor on a scratch surface.
    std::vector<RegionSeed> seeds;
    for (TKvGraphRegion* r : std::vector<TKvGraphRegion*>(m_regions)) {
        try {
            // A region whose PrepareFill returns false adds no seed.
            if (r->Visible() && r->PrepareFill())
                seeds.push_back({r->SeedPixel(), OpaqueColor32(r->Color())});
        } catch (...) {
            // A region whose seed cannot be had is left unfilled.
        }
    }
    if (seeds.empty())
        return;
    // The scratch surface reaches just past the frame around the plot rectangle: nothing
    // beyond it can be filled.
    const IntRect& r = m_plotRect;
    const int w = std::clamp(r.right + 2, 0, bitmap.width());
    const int h = std::clamp(r.bottom + 2, 0, bitmap.height());
    if (w <= 0 || h <= 0)
        return;
    const auto drawBoundaries = [&](Bitmap32& scratch) {
        scratch.clear(0);
        // The frame lies one pixel outside the plot rectangle, so no fill can leak past it.
        const int l = r.left - 1, t = r.top - 1, rr = r.right + 1, b = r.bottom + 1;
        scratch.polyPolyline({{FixedPoint(l, t), FixedPoint(rr, t), FixedPoint(rr, b), FixedPoint(l, b)}},
                             BoundaryColor, LineQuality::Plain, true);
        for (TKvGraphCustomPlot* p : std::vector<TKvGraphCustomPlot*>(m_plots)) {
            if (p->NoRegion())
                continue;
            try {
                p->Draw(scratch, true, BoundaryColor);
            } catch (...) {
                // A failing boundary is left out; the other plots still bound the regions.
            }
        }
    };
    // A describing bitmap gets the boundary drawing's own description, then the rectangle and the
    // seeds as raw 64-bit integers: left, top, right, bottom, then x, y and colour for each seed
    // in turn.
    if (auto* digest = dynamic_cast<DigestBitmap32*>(&bitmap)) {
        // A description of the picture is told what the fill is made of (the boundaries, the
        // seeds and where it goes) rather than made to fill.
        DigestBitmap32 scratch(w, h);
        drawBoundaries(scratch);
        digest->note(scratch.digest());
        std::vector<qint64> values = {r.left, r.top, r.right, r.bottom};
        for (const RegionSeed& seed : seeds)
            values.insert(values.end(), {seed.Pixel.x(), seed.Pixel.y(), seed.Color});
        digest->note(QByteArrayView(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(qint64))));
        return;
    }
    std::vector<unsigned char> boundary;
    {
        ImageBitmap32 scratch(w, h);
        drawBoundaries(scratch);
        boundary = BoundaryMaskOf(scratch.image());
    }
    QImage fill = RegionFillImage(w, h, FillRegionMask(w, h, boundary, seeds));
    // The mask is released before blending, so the two buffers are not held together with the
    // bitmap.
    boundary = {};
    // The fill is blended only within the plot rectangle.
    bitmap.blendImage(QPoint(0, 0), fill, r);
}

void TKvCustomGraph::PaintGraph(Bitmap32& bitmap)
{
    // The layers go in this order, each over the last: background, region fills, shapes, grid,
    // outline, axes, titles, plots, region markers, labels.
    CalcPlotRect(bitmap, IntRect{0, 0, width(), height()});
    ApplyAspectRatio();
    // Aspect fitting can leave an empty rectangle, for example when a new width rounds to 0. Then
    // only the background colour from PaintPicture shows.
    if (m_plotRect.right <= m_plotRect.left || m_plotRect.bottom <= m_plotRect.top)
        return;
    PlaceAxes();
    // The title band starts just outside the plot edge on the title's side.
    TitleBandLimit = m_titlePosition == tpTop ? m_plotRect.top - 1 : m_plotRect.bottom;
    DrawPlotBackground(bitmap);
    DrawRegions(bitmap);
    for (TKvGraphShape* s : std::vector<TKvGraphShape*>(m_shapes))
        s->Draw(bitmap, false, 0xFFFFFFFFu);
    if (m_showGrid) {
        m_axisX->DrawGrid(bitmap, m_gridColor);
        m_axisY->DrawGrid(bitmap, m_gridColor);
        m_altAxisY->DrawGrid(bitmap, m_gridColor);
    }
    if (m_showOutline) {
        const IntRect& r = m_plotRect;
        const TColor32 c = OpaqueColor32(m_outlineColor);
        bitmap.line(FixedPoint(r.left, r.top), FixedPoint(r.right, r.top), c, true);
        bitmap.line(FixedPoint(r.left, r.bottom), FixedPoint(r.right, r.bottom), c, true);
        bitmap.line(FixedPoint(r.left, r.top), FixedPoint(r.left, r.bottom), c, true);
        bitmap.line(FixedPoint(r.right, r.top), FixedPoint(r.right, r.bottom), c, true);
    }
    // Reset before the axes draw, so that each paint measures its extents anew.
    AxisBottomExtent = m_plotRect.bottom;
    AxisLeftExtent = m_plotRect.left;
    m_axisX->DrawAxis(bitmap);
    m_axisY->DrawAxis(bitmap);
    m_altAxisY->DrawAxis(bitmap);
    // The y axis minimum arrow takes 15 pixels below the plot.
    if (m_axisY->ShowMinArrow())
        AxisBottomExtent = std::max(AxisBottomExtent, m_plotRect.bottom + 15);
    m_axisX->DrawTitle(bitmap);
    m_axisY->DrawTitle(bitmap);
    m_altAxisY->DrawTitle(bitmap);
    DrawTitle(bitmap);
    DrawPlots(bitmap);
    for (TKvGraphRegion* r : std::vector<TKvGraphRegion*>(m_regions)) {
        try {
            r->DrawRegionMarker(bitmap);
        } catch (...) {
            // A region marker that fails to draw is left out; the picture goes on.
        }
    }
    const std::vector<TKvGraphLabel*> labels = m_labels;
    // Two passes: labels not marked OnTop go first, then OnTop labels, each in list order.
    for (const bool onTop : {false, true})
        for (TKvGraphLabel* l : labels)
            if (l->OnTop() == onTop)
                l->Draw(bitmap, false, 0xFFFFFFFFu);
}

void TKvCustomGraph::PaintPicture(Bitmap32& bitmap)
{
    // The clear comes first, so even a paint that throws leaves the background colour.
    bitmap.clear(OpaqueColor32(m_color));
    try {
        PaintGraph(bitmap);
    } catch (...) {
        // A paint never ends the program: what was drawn so far stays.
        logCaught("Painting a graph");
    }
}

void TKvCustomGraph::RefuseSurface()
{
    // Once set, RebuildPicture and RebuildLayers draw nothing more, and paintEvent draws the
    // fallback. The property is set for the report helper.
    m_surfaceRefused = true;
    setProperty(TRVReportHelper::CrossedBoxProperty, true);
    m_shown = QImage();
    m_pictureHold.reset();
}

qreal TKvCustomGraph::pixelRatio() const
{
    // The ratio is held between 1 and ImageBitmap32::MaxPixelRatio.
    return std::clamp(devicePixelRatioF(), 1.0, ImageBitmap32::MaxPixelRatio);
}

void TKvCustomGraph::RebuildPicture()
{
    // Cleared before painting, so a Changed during the paint marks the picture stale again.
    m_pictureStale = false;
    // A control larger than the picture may be shows the part of the picture that fits.
    const int w = std::clamp(width(), 0, MaxPictureSide);
    const int h = std::clamp(height(), 0, MaxPictureSide);
    m_shownSize = QSize(w, h);
    // Drawn at the screen's pixel density: its pixels are what the account holds.
    const qreal ratio = m_shownRatio = pixelRatio();
    const QSize pixels = ImageBitmap32::PixelSize(QSize(w, h), ratio);
    // What the control showed goes first: the account has its pixels back unless another
    // control still shows them, and a surface of the control's own is painted over, not copied.
    m_shown = QImage();
    m_pictureHold.reset();
    PictureBudget* account = PictureAccount ? PictureAccount() : nullptr;
    // A refused or empty control keeps no picture. RebuildLayers then only clears the layers,
    // since m_shown is null.
    if (m_surfaceRefused || w == 0 || h == 0) {
        RebuildLayers();
        return;
    }
    if (!account) {
        // Without an account, the graph's own image is kept and reused across rebuilds.
        if (!m_picture)
            m_picture = std::make_unique<ImageBitmap32>();
        m_picture->setPixelRatio(ratio);
        m_picture->setSize(w, h);
        PaintPicture(*m_picture);
        m_shown = m_picture->image();
    } else {
        // The drawing is described first, without pixels: a control that draws the same as
        // one whose picture the account keeps shows that picture.
        m_picture.reset();
        // The describing pass paints no pixels. Its description becomes the account key.
        DigestBitmap32 digest(w, h);
        PaintPicture(digest);
        QByteArray key = digest.digest();
        // The ratio is appended so that different densities never share a key. For example, ratio
        // 1.5 turns the key into key + '@1.5'.
        if (ratio != 1)
            key += '@' + QByteArray::number(ratio);
        // The callback paints real pixels at the given ratio, only when the account asks for them.
        // The account fills m_pictureHold.
        m_shown = account->drawing(key, pixels, PictureName, [&] {
            ImageBitmap32 own(w, h, ratio);
            PaintPicture(own);
            return own.image();
        }, m_pictureHold);
        // A null image means the account gave no picture, and the graph falls back for good.
        if (m_shown.isNull()) {
            RefuseSurface();
            return;
        }
    }
    RebuildLayers();
}

void TKvCustomGraph::RebuildLayers()
{
    // Each blob's pointer is cleared before m_layers frees the images it points to.
    for (TKvGraphBlob* b : m_blobs)
        b->Layer = nullptr;
    m_layers.clear();
    m_layersHold.reset();
    if (m_shown.isNull())
        return;
    const std::vector<TKvGraphBlob*> blobs = m_blobs;
    const int count = int(std::count_if(blobs.begin(), blobs.end(), [](TKvGraphBlob* b) { return b->Visible(); }));
    if (count == 0)
        return;
    // The account must grant one surface of the picture's pixel size for each visible blob. If it
    // refuses, the whole graph falls back.
    if (PictureBudget* account = PictureAccount ? PictureAccount() : nullptr;
        account
        && !account->holdSurface(ImageBitmap32::PixelSize(m_shownSize, m_shownRatio), PictureName, count, m_layersHold)) {
        RefuseSurface();
        return;
    }
    for (TKvGraphBlob* b : blobs) {
        if (!b->Visible())
            continue;
        auto layer = std::make_unique<ImageBitmap32>(m_shownSize.width(), m_shownSize.height(), m_shownRatio);
        // Fully transparent (alpha 0), so untouched pixels leave the picture showing through.
        layer->clear(0x00FFFFFFu);
        try {
            b->Draw(*layer, false, 0);
        } catch (...) {
            // A blob that fails to draw leaves its layer empty.
        }
        // The blob points at its layer while m_layers keeps ownership.
        b->Layer = layer.get();
        m_layers.push_back(std::move(layer));
    }
}

qint64 TKvCustomGraph::sharedLookKey()
{
    const QImage& picture = Picture();
    // 0 means the look cannot be shared: there is no picture, the surface was refused, or a
    // visible child widget is drawn over it.
    if (picture.isNull() || m_surfaceRefused)
        return 0;
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isHidden() && !w->isWindow())
            return 0;
    // The points drawn over the picture (a cursor's, the same in every placement that shows
    // them where they are) are part of the look: placements whose points lie alike look alike.
    // Their layers are told apart by their pixels, which cost far less to read than to print.
    quint64 key = quint64(picture.cacheKey());
    for (const auto& layer : m_layers) {
        const QImage& pixels = layer->image();
        // Each layer multiplies the key by a fixed constant and adds a hash of its pixels seeded
        // with the key, so both the layers' order and their pixels change the result.
        key = key * 0x9E3779B97F4A7C15ull + qHashBits(pixels.constBits(), std::size_t(pixels.sizeInBytes()), size_t(key));
    }
    // 0 stays reserved for "not shareable", so a key that comes out 0 becomes 1.
    return key == 0 ? 1 : qint64(key);
}

void TKvCustomGraph::ComposeTo(QPainter& painter)
{
    const QImage& img = Picture();
    if (!img.isNull())
        painter.drawImage(0, 0, img);
    // The layers blend over the picture in m_blobs order, so a later blob covers an earlier one.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const auto& layer : m_layers)
        painter.drawImage(0, 0, layer->image());
}

const QImage& TKvCustomGraph::Picture()
{
    // A hidden control hears of its resize only when shown: a size that no longer fits the
    // picture makes it stale too.
    if (m_pictureStale || m_shownSize != QSize(std::clamp(width(), 0, MaxPictureSide), std::clamp(height(), 0, MaxPictureSide))
        || m_shownRatio != pixelRatio())
        RebuildPicture();
    return m_shown;
}

void TKvCustomGraph::paintEvent(QPaintEvent* event)
{
    // Called for its rebuild, which may set m_surfaceRefused.
    Picture();
    QPainter p(this);
    if (m_surfaceRefused) {
        TRVReportHelper::drawFallback(p, rect());
        return;
    }
    // The fill covers the whole event area, including what lies past a picture clamped to
    // MaxPictureSide.
    p.fillRect(event->rect(), color::toQColor(m_color));
    ComposeTo(p);
}

void TKvCustomGraph::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Changed();
}

// ---- helpers ----

namespace {

// Pixels of percentages far outside the control are kept within a million pixels, so that
// what is placed relative to them cannot overflow.
int percentPixel(double v)
{
    if (std::isnan(v))
        return 0;
    // NaN gives 0, and anything else is clamped. For example, 1e9 becomes 1000000.
    return int(std::nearbyint(std::clamp(v, -1e6, 1e6)));
}

} // namespace

int TKvCustomGraph::PercentToPixelX(double p) const
{
    // For example, 50 percent of a width of 400 gives pixel 200.
    return percentPixel(p * 0.01 * width());
}

int TKvCustomGraph::PercentToPixelY(double p) const
{
    // Percent counts from the bottom. For example, 25 percent of a height of 200 gives 200 − 50 =
    // 150. A NaN is caught before the subtraction.
    const double v = std::nearbyint(p * 0.01 * height());
    return std::isnan(v) ? 0 : percentPixel(height() - v);
}

TFixed TKvCustomGraph::PercentToFixedX(double p) const
{
    // Unlike the pixel forms, the fixed-point forms are not clamped.
    return Fixed(p * 0.01 * width());
}

TFixed TKvCustomGraph::PercentToFixedY(double p) const
{
    return Fixed(height() - p * 0.01 * height());
}

void TKvCustomGraph::DrawVertGuide(Bitmap32& bitmap, TKvGRLineStyle style, double value, TColor32 color)
{
    // The guide spans the y axis pixel range at the value's x pixel. The line style is set back to
    // solid afterwards.
    const TFixed x = m_axisX->ValueToFixedPixel(value);
    SetLineStylePattern(bitmap, style, color);
    bitmap.lineFSP({x, Fixed(m_axisY->PixelStart())}, {x, Fixed(m_axisY->PixelEnd())});
    SetLineStylePattern(bitmap, grSolid, color);
}

void TKvCustomGraph::DrawHorzGuide(Bitmap32& bitmap, TKvGRLineStyle style, double value, TColor32 color)
{
    const TFixed y = m_axisY->ValueToFixedPixel(value);
    SetLineStylePattern(bitmap, style, color);
    bitmap.lineFSP({Fixed(m_axisX->PixelStart()), y}, {Fixed(m_axisX->PixelEnd()), y});
    SetLineStylePattern(bitmap, grSolid, color);
}

void TKvCustomGraph::DoPlotClick(double x, double y)
{
    if (OnPlotClick)
        OnPlotClick(*this, x, y);
}

void TKvCustomGraph::DoPlotRightClick(int pixelX, int pixelY, double x, double y)
{
    if (OnPlotRightClick)
        OnPlotRightClick(*this, pixelX, pixelY, x, y);
}

// ---- blobs and input ----

TKvGraphHintWindow* TKvCustomGraph::HintWindow() const
{
    return static_cast<TKvGraphHintWindow*>(m_hintWindow.data());
}

void TKvCustomGraph::SetSelectedBlob(TKvGraphBlob* blob)
{
    // The old selection always loses focus first, even when blob is the same one, so reselecting
    // it runs FocusLost and then FocusGained.
    if (TKvGraphBlob* old = std::exchange(m_selectedBlob, nullptr))
        old->DoFocusLost();
    // Null, or a blob of another graph, leaves nothing selected.
    if (!blob || GetOwningGraph(blob) != this)
        return;
    m_selectedBlob = blob;
    blob->DoFocusGained();
    // The handler may have freed or dropped it.
    if (m_selectedBlob == blob)
        blob->Moved(bsSelected, blob->LocationX(), blob->LocationY());
}

void TKvCustomGraph::SetTrackingBlob(TKvGraphBlob* blob)
{
    m_trackingBlob = nullptr;
    // Only a blob the graph owns directly can track. Anything else clears tracking.
    if (blob && std::find(m_blobs.begin(), m_blobs.end(), blob) != m_blobs.end())
        m_trackingBlob = blob;
}

TKvGraphBlob* TKvCustomGraph::BlobAtPoint(QPoint p)
{
    const double x = m_axisX->PixelToValue(p.x());
    const double y = m_axisY->PixelToValue(p.y());
    // The first hit in m_blobs order wins. The tracking blob is skipped here and is returned,
    // whatever the point, only when it is visible and nothing else is hit.
    for (TKvGraphBlob* b : std::vector<TKvGraphBlob*>(m_blobs)) {
        if (b == m_trackingBlob || !b->Visible())
            continue;
        if (TKvGraphBlob* hit = b->HitTest(x, y))
            return hit;
    }
    if (m_trackingBlob && m_trackingBlob->Visible())
        return m_trackingBlob;
    return nullptr;
}

void TKvCustomGraph::FindClickedPlot(int x, int y)
{
    m_clickedPlot = nullptr;
    double best = 0;
    for (TKvGraphCustomPlot* p : std::vector<TKvGraphCustomPlot*>(m_plots)) {
        double d = -1;
        try {
            d = p->DistanceTo(x, y);
        } catch (...) {
            continue;
        }
        // The nearest plot within 3.5 pixels wins. A negative distance means no hit, a throwing
        // plot is skipped, and on a tie the earlier plot stays.
        if (d >= 0 && d < 3.5 && (!m_clickedPlot || d < best)) {
            m_clickedPlot = p;
            best = d;
        }
    }
}

bool TKvCustomGraph::UpdateLabelHover(int x, int y)
{
    bool result = false;
    auto leave = [&](TKvGraphLabel* label) {
        bool updateGraph = false;
        if (OnLabelLeave)
            OnLabelLeave(*this, label, updateGraph);
        if (label->OnLeave)
            label->OnLeave(*this, label, updateGraph);
        if (updateGraph)
            result = true;
    };
    const std::vector<TKvGraphLabel*> labels = m_labels;
    // The last matching label in the list wins. Pointing again at the hovered label returns false
    // with no events.
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
        TKvGraphLabel* l = *it;
        if (!l->IsAt(x, y))
            continue;
        if (l == m_hoverLabel)
            return false;
        // The old label's leave handlers run before the new label's enter handlers. The result is
        // true when any of them asks for a graph update.
        if (TKvGraphLabel* old = std::exchange(m_hoverLabel, nullptr))
            leave(old);
        m_hoverLabel = l;
        bool updateGraph = false;
        if (OnLabelEnter)
            OnLabelEnter(*this, l, updateGraph);
        if (l->OnEnter)
            l->OnEnter(*this, l, updateGraph);
        return result || updateGraph;
    }
    if (TKvGraphLabel* old = std::exchange(m_hoverLabel, nullptr))
        leave(old);
    return result;
}

void TKvCustomGraph::UpdateHint(int x, int y)
{
    TKvGraphPart* candidate = nullptr;
    double recorded = -1;
    auto distance = [](TKvGraphPart* p, int px, int py) {
        try {
            return p->DistanceTo(px, py);
        } catch (...) {
            return -1.0;
        }
    };
    // Shapes are searched from last to first, and the first one with a hint within 3.5 pixels is
    // taken.
    for (auto it = m_shapes.rbegin(); it != m_shapes.rend(); ++it) {
        if ((*it)->Hint.isEmpty())
            continue;
        const double d = distance(*it, x, y);
        if (d >= 0 && d < 3.5) {
            candidate = *it;
            // A shape under the pointer counts as this near, whatever its own distance.
            recorded = 1.75;
            break;
        }
    }
    for (auto it = m_plots.rbegin(); it != m_plots.rend(); ++it) {
        if ((*it)->Hint.isEmpty())
            continue;
        const double d = distance(*it, x, y);
        // A plot takes over only when it is strictly nearer. For example, against a shape's 1.75,
        // a plot at 2.0 loses and one at 1.0 wins. Among plots, a tie keeps the later plot in the
        // list.
        if (d >= 0 && d < 3.5 && (recorded < 0 || d < recorded)) {
            candidate = *it;
            recorded = d;
        }
    }
    TKvGraphHintWindow* hint = HintWindow();
    if (!candidate) {
        if (hint && hint->isVisible())
            hint->hide();
        return;
    }
    if (!hint) {
        // Built on first use with a pale yellow background.
        hint = new TKvGraphHintWindow();
        hint->Color = QColor(255, 255, 200);
        m_hintWindow = hint;
    }
    QRect r = hint->CalcHintRect(hint->MaxLineWidth(candidate->Hint) + 5, candidate->Hint);
    const QPoint screen = mapToGlobal(QPoint(x, y));
    // The hint is centred horizontally on the pointer.
    r.moveLeft(screen.x() - r.width() / 2);
    // The bottom edge (exclusive) 5 pixels above the pointer.
    r.moveBottom(screen.y() - 6);
    hint->ActivateHint(r, candidate->Hint);
}

std::optional<Qt::CursorShape> TKvCustomGraph::BlobCursorAt(QPoint p)
{
    const IntRect& r = m_plotRect;
    // Inside excludes the border pixels of the plot rectangle.
    const bool inside = p.x() > r.left && p.x() < r.right - 1 && p.y() > r.top && p.y() < r.bottom - 1;
    // A tracking blob hides the pointer inside the plot unless it shows a cursor. A movable
    // pressed blob hides it anywhere. Otherwise a hand shows over a blob, but only when no blob
    // tracks.
    if (m_trackingBlob && m_trackingBlob->Visible() && !m_trackingBlob->ShowCursor && inside)
        return Qt::BlankCursor;
    if (m_pressedBlob && m_pressedBlob->Visible() && m_pressedBlob->CanMove && !m_pressedBlob->ShowCursor)
        return Qt::BlankCursor;
    if (!m_trackingBlob && BlobAtPoint(p))
        return Qt::PointingHandCursor;
    return std::nullopt;
}

void TKvCustomGraph::ApplyCursor(QPoint p)
{
    // No blob cursor falls back to the Cursor property.
    setCursor(BlobCursorAt(p).value_or(Cursor));
}

void TKvCustomGraph::WarpPointer(QPoint clientPoint)
{
    // A set handler replaces moving the system pointer.
    if (OnWarpPointer)
        OnWarpPointer(clientPoint);
    else
        QCursor::setPos(mapToGlobal(clientPoint));
}

void TKvCustomGraph::MouseDown(Qt::MouseButton button, TKvShiftState shift, int x, int y)
{
    // The user's handler runs before any blob handling.
    if (OnMouseDown)
        OnMouseDown(*this, button, shift, x, y);
    // shift carries the buttons still down, so a left press reaches here.
    if (shift & ssLeft) {
        m_pressedBlob = BlobAtPoint(QPoint(x, y));
        if (TKvGraphBlob* b = m_pressedBlob) {
            // Only a movable blob is selected. Its drag offset keeps the blob from jumping to the
            // pointer. For example, a blob at x 100 pressed at 104 gives an offset of 4, and a
            // later move to 120 asks for the value at pixel 116.
            if (b->CanMove) {
                SetSelectedBlob(b);
                // Focus handlers may have dropped or freed the blob, so m_pressedBlob is checked
                // again before use.
                if (m_pressedBlob == b) {
                    m_dragDX = x - b->ViewX();
                    m_dragDY = y - b->ViewY();
                }
            }
            if (m_pressedBlob == b)
                b->Moved(bsPressed, b->LocationX(), b->LocationY());
        } else {
            // A click on empty plot drops the selection unless the selected blob is sticky. Then
            // the nearest plot is found and the click is reported in plot values.
            if (!(m_selectedBlob && m_selectedBlob->StickyFocus))
                SetSelectedBlob(nullptr);
            FindClickedPlot(x, y);
            DoPlotClick(m_axisX->PixelToValue(x), m_axisY->PixelToValue(y));
        }
    }
    if (shift & ssRight)
        DoPlotRightClick(x, y, m_axisX->PixelToValue(x), m_axisY->PixelToValue(y));
}

void TKvCustomGraph::MouseMove(TKvShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(*this, shift, x, y);
    bool changed = false;
    // The tracking blob follows the pointer on every move, with or without buttons.
    if (m_trackingBlob && m_trackingBlob->Visible()) {
        m_trackingBlob->Moved(bsTracking, m_axisX->PixelToValue(x), m_axisY->PixelToValue(y));
        changed = true;
    }
    // Without a drag in progress, label hover is updated. A drag needs the pressed blob visible,
    // the left button held and the blob movable.
    if (!m_pressedBlob || !m_pressedBlob->Visible() || !(shift & ssLeft)) {
        if (UpdateLabelHover(x, y))
            changed = true;
    } else if (m_pressedBlob->CanMove) {
        m_pressedBlob->Moved(bsDragged, m_axisX->PixelToValue(x - m_dragDX), m_axisY->PixelToValue(y - m_dragDY));
        changed = true;
    }
    // A change repaints at once. The plot mouse move handler runs only when nothing changed.
    if (changed)
        repaint();
    else if (OnPlotMouseMove)
        OnPlotMouseMove(*this, shift, m_axisX->PixelToValue(x), m_axisY->PixelToValue(y));
    // Hints only update with no button or modifier down.
    if (shift == 0)
        UpdateHint(x, y);
}

void TKvCustomGraph::MouseUp(Qt::MouseButton button, TKvShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(*this, button, shift, x, y);
    // Cleared before Moved, so the release handler already sees no pressed blob. The release
    // reports the blob's stored location, not the pointer's.
    if (TKvGraphBlob* b = std::exchange(m_pressedBlob, nullptr))
        b->Moved(bsReleased, b->LocationX(), b->LocationY());
    setCursor(Cursor);
}

void TKvCustomGraph::AttachKeyDown(const void* owner, TKeyDownEvent handler)
{
    // Each owner has one entry, and the newest attach goes last and becomes the active handler.
    std::erase_if(m_keyListeners, [owner](const KeyListener& l) { return l.Owner == owner; });
    m_keyListeners.push_back({owner, handler});
    OnKeyDown = std::move(handler);
}

void TKvCustomGraph::DetachKeyDown(const void* owner)
{
    const auto it = std::find_if(m_keyListeners.begin(), m_keyListeners.end(),
                                 [owner](const KeyListener& l) { return l.Owner == owner; });
    if (it == m_keyListeners.end())
        return;
    // OnKeyDown changes only when the active, last entry goes. For example, after attaching A then
    // B, detaching A keeps B, and detaching B hands the keys back to A.
    const bool holdsKeys = it + 1 == m_keyListeners.end();
    m_keyListeners.erase(it);
    if (holdsKeys)
        OnKeyDown = m_keyListeners.empty() ? nullptr : m_keyListeners.back().Handler;
}

void TKvCustomGraph::KeyDown(int& key, TKvShiftState shift)
{
    // The user's handler runs first and may set key to 0, which makes the switch below do nothing.
    if (OnKeyDown)
        OnKeyDown(*this, key, shift);
    TKvGraphBlob* b = m_selectedBlob;
    if (!b || !b->Visible() || !b->CanMove)
        return;
    switch (key) {
    // Up and down are in plot terms, where y grows upward.
    case Qt::Key_Left:
        b->Nudge(-1, 0);
        break;
    case Qt::Key_Up:
        b->Nudge(0, 1);
        break;
    case Qt::Key_Right:
        b->Nudge(1, 0);
        break;
    case Qt::Key_Down:
        b->Nudge(0, -1);
        break;
    default:
        break;
    }
}

namespace {

TKvShiftState shiftOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    TKvShiftState s = 0;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

} // namespace

void TKvCustomGraph::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    guarded([&] {
        // The focus is taken before MouseDown, so later arrow keys reach KeyDown.
        if (focusPolicy() != Qt::NoFocus)
            setFocus(Qt::MouseFocusReason);
        MouseDown(event->button(), shiftOf(event->buttons(), event->modifiers()), p.x(), p.y());
        ApplyCursor(p);
    });
    event->accept();
}

void TKvCustomGraph::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click only takes the focus.
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TKvCustomGraph::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    guarded([&] {
        MouseMove(shiftOf(event->buttons(), event->modifiers()), p.x(), p.y());
        ApplyCursor(p);
    });
    event->accept();
}

void TKvCustomGraph::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    guarded([&] {
        MouseUp(event->button(), shiftOf(event->buttons(), event->modifiers()), p.x(), p.y());
        ApplyCursor(p);
    });
    event->accept();
}

void TKvCustomGraph::keyPressEvent(QKeyEvent* event)
{
    // Read before KeyDown, since a handler may change key.
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up
                       || event->key() == Qt::Key_Down;
    int key = event->key();
    guarded([&] { KeyDown(key, shiftOf(Qt::NoButton, event->modifiers())); });
    // The arrow keys, and keys a handler took (set to 0), stay with the graph, also inside
    // dialogs: a dialog would otherwise turn Enter into its default button.
    if (arrow || key == 0)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool TKvCustomGraph::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
