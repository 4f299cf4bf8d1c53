// Fuzz target: graph settings as problem documents give them (control size, axis ranges,
// scale type, spacings, origins, locations, arrows, value formats, a label and a region).
// Nothing may crash, the default tick list stays within the plot width, every mapping stays
// within its clamp, and the value format writes any number.
#include "graph/FormatFloat.h"
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphPart.h"
#include "platform/bitmap/RecordingBitmap32.h"

#include "FuzzApplication.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace rir;

namespace {

// Reads fixed-size values from the input in order. Once the input runs short, each take gives a
// zero value and moves pos to size, so every later take also gives zero and rest gives an empty
// string.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    template <class T>
    T take()
    {
        T v{};
        // A partial value at the tail is dropped rather than padded. For example, with size 10 and
        // pos 4, take<double> needs bytes up to 12, so it returns 0.0 and sets pos to 10.
        if (pos + sizeof(T) <= size) {
            std::memcpy(&v, data + pos, sizeof(T));
            pos += sizeof(T);
        } else {
            pos = size;
        }
        return v;
    }
    QString rest()
    {
        // Everything left after the fixed fields is decoded as UTF-8.
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(data + pos), qsizetype(size - pos));
        pos = size;
        return s;
    }
};

void setUp()
{
    // A static local's initializer runs only once per process, so the application is set up on the
    // first input alone.
    static const bool done = [] {
        ensureFuzzApplication();
        return true;
    }();
    (void)done;
}

void configure(TKvGraphAxis& a, Reader& r)
{
    a.SetRange(r.take<double>(), r.take<double>());
    // Only the low bit of this byte chooses between log and linear scale.
    a.SetAxisType(r.take<std::uint8_t>() & 1 ? TKvGraphAxisType::Log : TKvGraphAxisType::Linear);
    a.SetTickSpacing(r.take<double>());
    // A signed byte lets the label spacing be negative as well as positive.
    a.SetLabelSpacing(r.take<std::int8_t>());
    a.SetOrigin(TKvGraphAxisOrigin(r.take<std::uint8_t>() % 4));
    a.SetOriginValue(r.take<double>());
    a.SetLocation(TKvGraphAxisOrigin(r.take<std::uint8_t>() % 4));
    a.SetLocationValue(r.take<double>());
    // Bits 0 and 1 set the arrows. (flags >> 2) % 3 takes in bits 2 to 7, not just two bits; for
    // example, flags 0x14 gives 5 % 3 = 2. Bit 4 moves the title, bit 5 gives a title, and bit 6
    // hides the axis.
    const std::uint8_t flags = r.take<std::uint8_t>();
    a.SetShowMaxArrow(flags & 1);
    a.SetShowMinArrow(flags & 2);
    a.SetTickStyle(TKvGraphTickStyle((flags >> 2) % 3));
    a.SetAltTitlePos(flags & 16);
    a.SetTitle(flags & 32 ? QStringLiteral("t") : QString());
    a.SetVisible(!(flags & 64));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUp();
    Reader r{data, size};
    TKvXYGraph g;
    // Each side of the control is kept between 0 and 699 pixels.
    g.resize(r.take<std::uint16_t>() % 700, r.take<std::uint16_t>() % 700);
    const std::uint8_t flags = r.take<std::uint8_t>();
    g.SetIsotropic(flags & 1);
    g.SetSquareGraph(flags & 2);
    g.SetAutoAdjustMargins(flags & 4);
    g.SetShowGrid(flags & 8);
    g.SetTitle(flags & 16 ? QStringLiteral("Title") : QString());
    configure(g.AxisX(), r);
    configure(g.AxisY(), r);
    auto* region = Component::create<TKvGraphRegion>(&g);
    region->SetLocationX(r.take<double>());
    region->SetLocationY(r.take<double>());
    auto* label = Component::create<TKvGraphLabel>(&g);
    label->SetLocationUnits(TKvGraphLocationUnits(r.take<std::uint8_t>() % 4));
    label->SetLocationX(r.take<double>());
    label->SetLocationY(r.take<double>());
    label->SetLabelXAxis(true);
    label->SetLabelYAxis(true);
    // The same text serves as the value format and, cut to 200 characters, as the label text.
    const QString format = r.rest();
    g.AxisX().SetValueFormat(format);
    label->SetText(format.left(200));

    // The width or height can be 0, so the bitmap is kept at least 1 by 1.
    RecordingBitmap32 bm(std::max(g.width(), 1), std::max(g.height(), 1));
    g.PaintGraph(bm);
    const IntRect plot = g.PlotRect();
    for (TKvGraphAxis* a : {&g.AxisX(), &g.AxisY()}) {
        // A tick list may hold at most 3 more entries than the plot is wide in pixels, and a
        // negative width counts as 0.
        if (a->TickList().Count() > std::max(plot.width(), 0) + 3)
            std::abort();
        // Minimum, maximum and origin must each map to a pixel within 10000 of zero.
        for (const double v : {a->Minimum(), a->Maximum(), a->OriginValue()})
            if (std::abs(a->ValueToPixel(v)) > 10000)
                std::abort();
    }
    // These cover the axis minimum, a value near the largest double, the smallest subnormal and an
    // ordinary fraction.
    for (const double v : {g.AxisX().Minimum(), -1e308, 5e-324, 0.5})
        FormatFloat(format, v);
    g.Picture();
    return 0;
}
