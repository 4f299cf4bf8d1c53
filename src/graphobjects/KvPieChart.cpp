/*
 * Formats, measures and draws the pie chart's legend, and lays out and draws the pie. Total sums
 * the visible pieces, and Sectors shares 360 degrees among them in list order. EntryText turns a
 * piece and the total into a legend row. Measure sizes the legend once per change count (Changes)
 * and shares the result through a small per-thread store keyed by font engine, font and a digest
 * of the entry texts. AdjustPlotRect and CanAutoSize make room from that size, and DrawTitle draws
 * the legend first, so that the title band is widened to clear it.
 */
#include "graphobjects/KvPieChart.h"

#include "graph/G32Interface.h"
#include "graph/KvGRUtils.h"
#include "graphobjects/ChartRects.h"
#include "platform/NumberText.h"
#include "platform/bitmap/DigestBitmap32.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "platform/fonts/FontEngine.h"
#include "utils/KvMath.h"

#include <QCryptographicHash>

#include <bit>
#include <cmath>
#include <numbers>

namespace rir {

namespace {

// Half-way cases go to the even neighbour, as the layout's sizes are taken.
int roundEven(double x)
{
    // nearbyint follows the current rounding mode, which by default sends halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    return int(std::nearbyint(x));
}

// The widest and tallest entry of the legends measured lately, by their font and texts.
struct LegendTexts {
    // The engine is compared by address, so two different engines never share an entry.
    const FontEngine* engine = nullptr;
    Font font;
    QByteArray digest;
    bool operator==(const LegendTexts&) const = default;
};
struct LegendExtent {
    int width = 0, height = 0;
};
class MeasuredLegends {
public:
    const LegendExtent* find(const LegendTexts& key) const
    {
        for (const auto& [k, extent] : m_recent)
            if (k == key)
                return &extent;
        return nullptr;
    }
    void keep(const LegendTexts& key, LegendExtent extent)
    {
        // At most eight measurements are kept; when a ninth comes the oldest, at the front, is
        // dropped.
        constexpr std::size_t Kept = 8;
        if (m_recent.size() >= Kept)
            m_recent.erase(m_recent.begin());
        m_recent.emplace_back(key, extent);
    }

private:
    std::vector<std::pair<LegendTexts, LegendExtent>> m_recent;
};

MeasuredLegends& measuredLegends()
{
    // Each thread has its own store, so nothing here is shared between threads.
    thread_local MeasuredLegends legends;
    return legends;
}

} // namespace

// Gives three significant digits in general form. It switches to mantissa-E-exponent form when the
// value, rounded to three digits, reaches 1000, or when it is below 0.00001.
QString FormatGeneral3(double x)
{
    if (!std::isfinite(x))
        return numtext::formatGeneral(x);
    if (x == 0)
        return QStringLiteral("0");
    const QString plain = numtext::formatGeneral(x, 3);
    // Decimal exponent of the value rounded to three digits.
    const double a = std::fabs(x);
    int e = int(std::floor(std::log10(a)));
    const double m = a / std::pow(10.0, e);
    // Rounding can carry into the next decade. For 999.6, m is 9.996 and m * 100 rounds to 1000,
    // so e becomes 3 and the value is written as 1E3, not 1000.
    if (std::nearbyint(m * 100) >= 1000)
        ++e;
    // For example 0.5 (e = -1) and 123 (e = 2) stay plain, while 0.000001 goes to exponent form.
    if (e < 3 && a >= 0.00001)
        return plain;
    double mant = x / std::pow(10.0, e);
    QString t = numtext::formatGeneral(mant, 3);
    // A mantissa that still formats as 10 is moved up one decade, so the result reads 1E4 and
    // never 10E3.
    if (t == QStringLiteral("10") || t == QStringLiteral("-10")) {
        mant /= 10;
        ++e;
        t = numtext::formatGeneral(mant, 3);
    }
    return t + QStringLiteral("E") + numtext::formatInt(e);
}

// ---------------------------------------------------------------- piece

int TKvPiePiece::VisibleIndex() const
{
    // A piece outside a pie chart counts as the first.
    const auto* chart = dynamic_cast<const TKvPieChart*>(Graph());
    if (!chart)
        return 0;
    // Counts the visible pieces before this one; this piece's own visibility does not change the
    // result.
    int n = 0;
    for (int i = 0; i < chart->PieceCount(); ++i) {
        const TKvPiePiece* p = chart->GetPiece(i);
        if (p == this)
            break;
        if (p->Visible())
            ++n;
    }
    return n;
}

// ---------------------------------------------------------------- legend

TKvPieLegend::TKvPieLegend(TKvPieChart* chart) : m_chart(chart)
{
}

QString TKvPieLegend::formatValue(double v) const
{
    // A blank or empty format falls back to three significant digits.
    if (m_valueFormat.trimmed().isEmpty())
        return FormatGeneral3(v);
    // The pattern comes from the legend's format text; grouping, decimal comma and currency come
    // from the chart.
    TKvNumberFormat record = ScanNumberText(m_valueFormat);
    record.SIGrouping = m_chart->SIGrouping;
    record.SIChar = m_chart->SIChar;
    record.DecimalComma = m_chart->DecimalComma;
    return FormatNumberByRecord(record, v, m_chart->Currency);
}

QString TKvPieLegend::EntryText(const TKvPiePiece& piece) const
{
    return EntryText(piece, m_chart->Total());
}

QString TKvPieLegend::EntryText(const TKvPiePiece& piece, double total) const
{
    // Label-only rows are the piece's text as it stands, with no value after it.
    if (m_format == lfLabelOnly)
        return piece.Text();
    // A string of its own, not grown from the text's (which may hold far more room than it uses).
    QString text(piece.Text().constData(), piece.Text().size());
    if (!text.isEmpty())
        text += u' ';
    const double v = piece.PieValue();
    // Every format but data values divides by the total, so a zero total shows question marks
    // instead.
    if (total == 0 && m_format != lfDataValues)
        return text + QStringLiteral("????");
    // A format that throws a std::exception leaves its row showing question marks.
    try {
        switch (m_format) {
        case lfPercent:
            return text + formatValue(v / total * 100) + u'%';
        case lfDecimal:
            return text + formatValue(v / total);
        case lfFraction: {
            double num = v, den = total;
            // num and den start as the value and the total and are passed to ReduceFraction before
            // both are formatted.
            ReduceFraction(num, den);
            return text + formatValue(num) + u'/' + formatValue(den);
        }
        case lfDataValues:
            return text + formatValue(v);
        case lfLabelOnly:
            break;
        }
    } catch (const std::exception&) {
        // A value that does not format shows as question marks below.
    }
    return text + QStringLiteral("????");
}

void TKvPieLegend::Measure(Bitmap32& bitmap)
{
    bitmap.setFont(m_labelFont);
    // The font is set before the early return, so the bitmap holds the label font even when
    // nothing is measured again.
    if (m_measuredAt == m_chart->Changes())
        return;
    m_measuredAt = m_chart->Changes();
    // The extents start at -1 and stay there when no piece is visible.
    m_maxW = m_maxH = -1;
    const double total = m_chart->Total();
    // Every visible piece's entry, with a blank for an empty one.
    const auto eachEntry = [&](const auto& use) {
        for (int i = 0; i < m_chart->PieceCount(); ++i) {
            const TKvPiePiece* p = m_chart->GetPiece(i);
            if (!p->Visible())
                continue;
            const QString t = EntryText(*p, total);
            // An empty entry is measured as a blank, so its row still has a text height.
            use(t.isEmpty() ? QStringLiteral(" ") : t);
        }
    };
    int n = 0;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    eachEntry([&](const QString& t) {
        ++n;
        // Each entry adds its UTF-16 bytes and a two-byte zero separator, so the entries "ab", "c"
        // and "a", "bc" give different digests.
        digest.addData(QByteArrayView(reinterpret_cast<const char*>(t.constData()), t.size() * qsizetype(sizeof(QChar))));
        digest.addData(QByteArrayView("\0\0", 2));
    });
    // The legends of one chart's placements and of its print list the same entries: they are
    // measured once (each entry's text is shaped to be measured).
    const LegendTexts key{&FontEngine::current(), m_labelFont, digest.result()};
    if (const LegendExtent* known = measuredLegends().find(key)) {
        m_maxW = known->width;
        m_maxH = known->height;
    } else {
        // m_measures counts only the measurements actually made, not those found in the store.
        ++m_measures;
        eachEntry([&](const QString& t) {
            const QSize s = TextExtent32(bitmap, t, 2);
            m_maxW = std::max(m_maxW, s.width());
            m_maxH = std::max(m_maxH, s.height());
        });
        measuredLegends().keep(key, {m_maxW, m_maxH});
    }
    // The swatch is three quarters of the height of "M": 15 gives 11.25, which rounds to 11.
    m_swatch = roundEven(0.75 * TextExtent32(bitmap, u"M", 2).height());
    m_width = m_swatch + m_maxW + 8 + 2 * m_labelSpacing;
    // For 3 entries, spacing 2 and rows 14 high: (3 + 1) * 2 + 3 * 14 + 2 = 52. The max keeps a
    // negative spacing from taking away more than its own share.
    m_height = std::max(0, (n + 1) * m_labelSpacing) + n * m_maxH + m_labelSpacing;
}

void TKvPieLegend::Draw(Bitmap32& bitmap)
{
    if (!m_visible)
        return;
    Measure(bitmap);
    const IntRect& p = m_chart->PlotRect();
    int x = 0, y = 0;
    // A legend beside the plot starts at the plot's top; one above or below is centred across the
    // plot's width.
    switch (m_align) {
    case lpLeft:
        x = p.left - m_legendSpacing - m_width;
        y = p.top;
        break;
    case lpRight:
        x = p.right + m_legendSpacing;
        y = p.top;
        break;
    case lpTop:
        x = (p.left + p.right - m_width) / 2;
        y = p.top - m_height - m_legendSpacing;
        break;
    case lpBottom:
        x = (p.left + p.right - m_width) / 2;
        y = p.bottom + m_legendSpacing;
        break;
    }
    // The title stands clear of the legend, above or below it.
    if (m_chart->TitlePosition() == tpTop)
        m_chart->ExtendTitleBand(y - TKvPieChart::TitleGap);
    else
        m_chart->ExtendTitleBand(y + m_height + TKvPieChart::TitleGap);
    FillRect32(bitmap, IntRect{x, y, x + m_width, y + m_height}, OpaqueColor32(m_chart->PlotColor()));
    FrameRect32(bitmap, IntRect{x, y, x + m_width, y + m_height}, OpaqueColor32(m_chart->AxisX().Color()));
    bitmap.setFont(m_labelFont);
    // The font colour is made fully opaque.
    const TColor32 ink = m_labelFont.color().rgba() | 0xFF000000u;
    const int step = m_maxH + m_labelSpacing;
    // A row covers its text and its swatch below its top; rows wholly above or below the
    // picture draw nothing and are passed over (a legend of thousands of entries runs far
    // past a picture's height).
    const int rowExtent = std::max(m_maxH, m_swatch + 3);
    // The row position is kept in a long long, so thousands of steps added to y cannot overflow an
    // int.
    long long row = (long long)y + m_labelSpacing;
    const double total = m_chart->Total();
    m_rowsDrawn = 0;
    for (int i = 0; i < m_chart->PieceCount(); ++i) {
        const TKvPiePiece* piece = m_chart->GetPiece(i);
        if (!piece->Visible())
            continue;
        const long long at = row;
        row += step;
        // With a positive step every later row lies lower still, so the loop stops. With a zero or
        // negative step later rows do not move down, so it goes on.
        if (at >= bitmap.height()) {
            if (step > 0)
                break;
            continue;
        }
        if (at + rowExtent < 0)
            continue;
        ++m_rowsDrawn;
        const int top = int(at);
        // The swatch is inset 2 pixels from the spacing, and the text starts 5 pixels past it.
        const int sx = x + m_labelSpacing + 2;
        const IntRect sw{sx, top + 2, sx + m_swatch, top + 2 + m_swatch};
        FillRect32(bitmap, sw, OpaqueColor32(piece->Color()));
        FrameRect32(bitmap, sw, OpaqueColor32(piece->OutlineColor()));
        TextOut32(bitmap, sx + m_swatch + 5, top, EntryText(*piece, total), 2, ink);
    }
}

// ---------------------------------------------------------------- chart

TKvPieChart::TKvPieChart(QWidget* parent) : TKvChartGraph(parent), m_legend(this)
{
    // Both hidden axes run from -1 to 1 around zero, and the graph is isotropic, so the unit
    // circle is the pie.
    SetIsotropicTopAlign(true);
    SetMargins(5, 5, 5, 5);
    for (TKvGraphAxis* a : {&AxisX(), &AxisY()}) {
        a->SetLocation(aoZero);
        a->SetRange(-1, 1);
        a->SetTickSpacing(1);
        a->SetLabelSpacing(1);
        a->SetVisible(false);
    }
    SetClipFunctions(false);
    SetIsotropic(true);
    SetShowGrid(false);
    SetTitlePosition(tpTop);
    m_legend.SetLabelFont(GraphFont());
    // m_sizing starts out true and is cleared only here, so the settings above never make the
    // control size itself.
    m_sizing = false;
}

TKvPieChart::~TKvPieChart()
{
    // Freeing the pieces changes the chart, and the flag keeps those changes from resizing the
    // control during destruction.
    m_sizing = true;
    ClearChart();
}

void TKvPieChart::notification(Component* c, TOperation op)
{
    TKvChartGraph::notification(c, op);
    // KeepPartList adds each inserted TKvPiePiece this chart owns to m_pieces, and drops each
    // removed one.
    KeepPartList(m_pieces, c, op);
}

void TKvPieChart::SetPieSize(int v)
{
    v = std::clamp(v, 0, 10000);
    if (m_pieSize == v)
        return;
    m_pieSize = v;
    Changed();
}

double TKvPieChart::Total() const
{
    double t = 0;
    for (const TKvPiePiece* p : m_pieces)
        if (p->Visible())
            t += p->PieValue();
    return t;
}

void TKvPieChart::ClearChart()
{
    ClearParts();
    // The loop ends only as each freed piece leaves m_pieces, which KeepPartList does when the
    // piece's removal is notified.
    while (!m_pieces.empty())
        Component::free(m_pieces.back());
}

bool TKvPieChart::CanAutoSize(int& w, int& h)
{
    // Lays the chart out in a 5000-pixel square to find the room taken around the plot. The free
    // sides become that room plus PieSize: with 5 pixels each side, w is 5 + PieSize + 5.
    const IntRect r{0, 0, 5000, 5000};
    const QSize saved = size();
    FlagGuard sizing(m_sizing);
    const IntRect p = LayOutIn(*this, r);
    int tw = 0, th = 0;
    {
        ImageBitmap32 scratch(1, 1);
        // The control is briefly given the square's size so that the title is measured at it, then
        // put back. The sizing flag held above keeps these resizes from sizing again.
        resize(r.width(), r.height());
        GetTitleExtent(scratch, tw, th);
        resize(saved);
    }
    if (WidthFree())
        w = (r.right - p.right) + m_pieSize + (p.left - r.left);
    if (HeightFree())
        h = (r.bottom - p.bottom) + m_pieSize + (p.top - r.top);
    // A legend beside the pie needs its own height plus the room above and below the plot, and the
    // title gap when the title sits below. A legend above or below needs its width plus the side
    // room.
    if (m_legend.Visible()) {
        if (m_legend.LegendAlign() == lpLeft || m_legend.LegendAlign() == lpRight)
            h = std::max(h, m_legend.Height() + (p.top - r.top) + (r.bottom - p.bottom)
                                + (!Title().isEmpty() && TitlePosition() == tpBottom ? TitleGap : 0));
        else
            w = std::max(w, m_legend.Width() + (p.left - r.left) + (r.right - p.right));
    }
    if (!Title().isEmpty())
        w = std::max(w, tw + MarginLeft() + MarginRight());
    // The picture shows at most its largest side of the chart: a legend of thousands of
    // entries is cut there, and the control is no larger than what it shows.
    if (WidthFree())
        w = std::min(w, MaxPictureSide);
    if (HeightFree())
        h = std::min(h, MaxPictureSide);
    return true;
}

void TKvPieChart::AdjustPlotRect(Bitmap32& bitmap, IntRect& rect)
{
    if (!m_legend.Visible())
        return;
    m_legend.Measure(bitmap);
    const int sp = m_legend.LegendSpacing();
    // Room between a title above and a legend beside the pie, which starts at the pie's top.
    const bool beside = m_legend.LegendAlign() == lpLeft || m_legend.LegendAlign() == lpRight;
    // Only a legend beside the pie needs this gap, because it starts at the pie's top, right under
    // a top title.
    if (beside && !Title().isEmpty() && TitlePosition() == tpTop)
        rect.top += TitleGap;
    switch (m_legend.LegendAlign()) {
    case lpLeft:
        // Each side takes the legend's size, its spacing and that side's margin from the plot.
        rect.left += m_legend.Width() + sp + MarginLeft();
        break;
    case lpRight:
        rect.right -= m_legend.Width() + sp + MarginRight();
        break;
    case lpTop:
        rect.top += m_legend.Height() + sp + MarginTop();
        break;
    case lpBottom:
        rect.bottom -= m_legend.Height() + sp + MarginBottom();
        break;
    }
}

void TKvPieChart::DrawTitle(Bitmap32& bitmap)
{
    // The legend goes first because drawing it widens the title band, which the title then keeps
    // clear of.
    m_legend.Draw(bitmap);
    TKvCustomGraph::DrawTitle(bitmap);
}

std::vector<TKvPieChart::Sector> TKvPieChart::Sectors() const
{
    std::vector<Sector> out;
    const double total = Total();
    // A zero or negative total gives one whole circle that belongs to no piece.
    if (total <= 0) {
        out.push_back({nullptr, 0, 360});
        return out;
    }
    int visible = 0;
    for (const TKvPiePiece* p : m_pieces)
        visible += p->Visible() ? 1 : 0;
    double a = 0;
    for (TKvPiePiece* p : m_pieces) {
        if (!p->Visible())
            continue;
        // A single visible piece takes the whole circle, whatever its value.
        if (visible == 1) {
            out.push_back({p, a, 360});
            continue;
        }
        // For the values 1 and 3, the sectors run from 0 to 90 and from 90 to 360.
        const double d = p->PieValue() * 360 / total;
        out.push_back({p, a, a + d});
        a += d;
    }
    return out;
}

void TKvPieChart::drawSector(Bitmap32& bitmap, double a1, double a2, TColor fill, TColor outline)
{
    const int cx = AxisX().ValueToPixel(0), cy = AxisY().ValueToPixel(0);
    // The radius is the length in pixels of one unit on the x axis.
    const int r = AxisX().ValueToPixel(1) - AxisX().ValueToPixel(0);
    const TFixedPoint c = FixedPoint(cx, cy);
    // A whole circle is drawn as an ellipse rather than a pie from 0 to 360. The fill goes first,
    // then the outline over it.
    if (a1 == 0 && a2 == 360) {
        DrawRotatedEllipse(bitmap, c, Fixed(2 * r), Fixed(2 * r), 0, OpaqueColor32(fill), 15);
        DrawRotatedEllipse(bitmap, c, Fixed(2 * r), Fixed(2 * r), 0, OpaqueColor32(outline), 3);
        return;
    }
    const double k = std::numbers::pi / 180;
    DrawPie(bitmap, c, Fixed(r), a1 * k, a2 * k, OpaqueColor32(fill), 15);
    DrawPie(bitmap, c, Fixed(r), a1 * k, a2 * k, OpaqueColor32(outline), 3);
}

void TKvPieChart::DrawClippedExtras(Bitmap32& bitmap)
{
    if (auto* digest = dynamic_cast<DigestBitmap32*>(&bitmap)) {
        // A description of the picture is told what the sectors are (the pie's centre and
        // radius, each sector's angles and colours) rather than made to draw them: thousands
        // of sectors cost their outlines once, when the picture is made.
        std::vector<qint64> values = {AxisX().ValueToPixel(0), AxisY().ValueToPixel(0), AxisX().ValueToPixel(1)};
        for (const Sector& s : Sectors()) {
            const auto bits = [](double v) { return std::bit_cast<qint64>(v); };
            // The angles go in as their exact bits, so any change in a sector's angle changes the
            // description.
            values.insert(values.end(), {bits(s.From), bits(s.To), s.Fill(), s.Outline()});
        }
        digest->note(QByteArrayView(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(qint64))));
        return;
    }
    // Sectors are drawn in list order, each one over the edges of those before it.
    for (const Sector& s : Sectors())
        drawSector(bitmap, s.From, s.To, s.Fill(), s.Outline());
}

} // namespace rir
