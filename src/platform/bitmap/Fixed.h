// 16.16 fixed-point coordinates and 32-bit ARGB colours of the bitmap kit. A fixed number holds
// 65536 units per pixel. Conversions from doubles and from wide integer arithmetic saturate at
// the 32-bit range (NaN becomes 0), so coordinates from outside input can never overflow.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace rir {

using TFixed = std::int32_t;
// 0xAARRGGBB, the same layout as QRgb.
using TColor32 = std::uint32_t;

constexpr TFixed FixedOne = 65536;

struct TFixedPoint {
    TFixed X = 0;
    TFixed Y = 0;
    bool operator==(const TFixedPoint&) const = default;
};

using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;

// A rectangle given by two fixed-point corners (top-left, bottom-right).
struct TFixedRect {
    TFixedPoint TopLeft;
    TFixedPoint BottomRight;
    bool operator==(const TFixedRect&) const = default;
};

// b - a, saturated to the int range.
constexpr long long fixedSpan(int a, int b)
{
    const long long d = (long long)b - a;
    return d > 2147483647LL ? 2147483647LL : d < -2147483648LL ? -2147483648LL : d;
}

// A rectangle of whole pixels whose right and bottom edges lie outside it (width = right - left).
struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return int(fixedSpan(left, right)); }
    int height() const { return int(fixedSpan(top, bottom)); }
    bool operator==(const IntRect&) const = default;
};

inline TFixed fixedSat(std::int64_t v)
{
    if (v > std::numeric_limits<TFixed>::max())
        return std::numeric_limits<TFixed>::max();
    if (v < std::numeric_limits<TFixed>::min())
        return std::numeric_limits<TFixed>::min();
    return TFixed(v);
}

// A whole-valued double to fixed units, saturated; NaN gives 0.
inline TFixed saturate(double whole)
{
    if (std::isnan(whole))
        return 0;
    if (whole >= 2147483647.0)
        return std::numeric_limits<TFixed>::max();
    if (whole <= -2147483648.0)
        return std::numeric_limits<TFixed>::min();
    return TFixed(whole);
}

// Rounds half to even (the processor's default mode) and saturates; NaN gives 0.
inline TFixed roundSat(double v) { return saturate(std::nearbyint(v)); }
// Cuts toward zero and saturates; NaN gives 0.
inline TFixed truncSat(double v) { return saturate(std::trunc(v)); }

// Pixels to fixed point, rounded and saturated.
inline TFixed Fixed(double pixels) { return roundSat(pixels * FixedOne); }
inline TFixed Fixed(int pixels) { return fixedSat(std::int64_t(pixels) * FixedOne); }
inline double FixedToFloat(TFixed f) { return double(f) / FixedOne; }

inline TFixedPoint FixedPoint(int x, int y) { return {Fixed(x), Fixed(y)}; }
inline TFixedPoint FloatPoint(double x, double y) { return {Fixed(x), Fixed(y)}; }

inline TFixedRect FixedRect(TFixed left, TFixed top, TFixed right, TFixed bottom)
{
    return {{left, top}, {right, bottom}};
}

constexpr TColor32 Color32(int r, int g, int b, int a = 255)
{
    return (TColor32(a & 255) << 24) | (TColor32(r & 255) << 16) | (TColor32(g & 255) << 8) | TColor32(b & 255);
}
constexpr int AlphaComponent(TColor32 c) { return int(c >> 24); }
constexpr TColor32 SetAlpha(TColor32 c, int a) { return (c & 0x00FFFFFFu) | (TColor32(a & 255) << 24); }

// The colour of a stipple gap: white with alpha 0.
constexpr TColor32 clTransparent32 = 0x00FFFFFFu;

} // namespace rir
