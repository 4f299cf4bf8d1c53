/*
 * Floods the regions of a boundary mask scanline by scanline, then grows each filled pixel by one
 * half-transparent pixel, and converts between QImage and the flat row-ordered arrays both passes
 * use. A private cell array marks each pixel as open, boundary or filled, so neither pass depends
 * on the output colours. BoundaryMaskOf feeds FillRegionMask, and RegionFillImage turns its result
 * into an image.
 */
#include "graph/RegionFill.h"

namespace rir {

namespace {

enum Cell : unsigned char { Open = 0, Boundary = 1, Filled = 2 };

} // namespace

std::vector<TColor32> FillRegionMask(int width, int height, const std::vector<unsigned char>& boundary,
                                     const std::vector<RegionSeed>& seeds)
{
    // No pixels gives an empty result.
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t n = std::size_t(width) * std::size_t(height);
    std::vector<TColor32> out(n, 0);
    // A boundary of the wrong size gives width * height zeros, with nothing filled.
    if (boundary.size() != n)
        return out;
    std::vector<unsigned char> cell(n);
    for (std::size_t i = 0; i < n; ++i)
        cell[i] = boundary[i] ? Boundary : Open;

    // Scanline flood fill: each stacked entry is one pixel whose row span is still to fill.
    std::vector<QPoint> stack;
    for (const RegionSeed& seed : seeds) {
        const int sx = seed.Pixel.x(), sy = seed.Pixel.y();
        if (sx < 0 || sy < 0 || sx >= width || sy >= height)
            continue;
        if (cell[std::size_t(sy) * width + sx] != Open)
            continue;
        // The fill is made opaque whatever alpha the seed carries: 0x00102030 is written as
        // 0xFF102030.
        const TColor32 color = seed.Color | 0xFF000000u;
        stack.clear();
        stack.push_back({sx, sy});
        while (!stack.empty()) {
            const QPoint p = stack.back();
            stack.pop_back();
            const std::size_t row = std::size_t(p.y()) * width;
            // A pixel can be pushed from both the row above and the row below, or fall inside a
            // span filled after it was pushed, so it is checked again when popped.
            if (cell[row + p.x()] != Open)
                continue;
            int l = p.x(), r = p.x();
            while (l > 0 && cell[row + l - 1] == Open)
                --l;
            while (r + 1 < width && cell[row + r + 1] == Open)
                ++r;
            for (int x = l; x <= r; ++x) {
                cell[row + x] = Filled;
                out[row + x] = color;
            }
            // One pixel is pushed per run of open cells within l..r of each neighbouring row:
            // under the span 2..5, a row open at 2, 3 and 5 pushes (2, ny) and (5, ny).
            for (const int ny : {p.y() - 1, p.y() + 1}) {
                if (ny < 0 || ny >= height)
                    continue;
                const std::size_t nrow = std::size_t(ny) * width;
                bool inRun = false;
                for (int x = l; x <= r; ++x) {
                    const bool open = cell[nrow + x] == Open;
                    if (open && !inRun)
                        stack.push_back({x, ny});
                    inRun = open;
                }
            }
        }
    }

    // Growth, in memory order: every fully filled pixel colours its unfilled four neighbours
    // half-transparently; the first filled neighbour in that order wins.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            if (cell[i] != Filled)
                continue;
            // Keeps the colour and sets alpha 0x7F, so 0xFF102030 becomes 0x7F102030.
            const TColor32 half = (out[i] & 0x00FFFFFFu) | 0x7F000000u;
            auto grow = [&](std::size_t j) {
                // A pixel that already has a half colour keeps it; boundary pixels and open pixels
                // that no seed reached can both take one.
                if (cell[j] != Filled && out[j] == 0)
                    out[j] = half;
            };
            if (x > 0)
                grow(i - 1);
            if (x + 1 < width)
                grow(i + 1);
            if (y > 0)
                grow(i - std::size_t(width));
            if (y + 1 < height)
                grow(i + std::size_t(width));
        }
    }
    return out;
}

std::vector<unsigned char> BoundaryMaskOf(const QImage& silhouette)
{
    // Converting first makes every scanline a row of 32-bit QRgb values whatever the source
    // format; any non-zero alpha, including a faint anti-aliased edge, counts as boundary.
    const QImage img = silhouette.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    std::vector<unsigned char> mask(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            mask[std::size_t(y) * w + x] = qAlpha(line[x]) != 0;
    }
    return mask;
}

QImage RegionFillImage(int width, int height, const std::vector<TColor32>& pixels)
{
    // The sizes must agree, or a null image is returned; the colours are copied unpremultiplied,
    // as Format_ARGB32 expects.
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height))
        return QImage();
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = pixels[std::size_t(y) * width + x];
    }
    return img;
}

} // namespace rir
