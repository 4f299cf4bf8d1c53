// The pixel passes of the graph's region fills, as pure functions on a mask so that tests can
// run them on a few pixels. The graph draws the region boundaries (the frame around the plot
// rectangle and every plot that bounds regions) as a silhouette; the mask says which pixels
// are boundary. Each region floods the four-connected open area around its seed with its own
// colour; filled pixels then grow by one half-transparent pixel into their open or boundary
// neighbours, so the fill reaches under the boundary lines. Filled pixels are marked in the
// mask itself, never told apart by colour, so every region colour, black included, shows.
#pragma once

#include "platform/bitmap/Fixed.h"

#include <QPoint>
#include <QImage>
#include <vector>

namespace rir {

struct RegionSeed {
    QPoint Pixel;
    TColor32 Color = 0; // an opaque colour; its alpha is ignored
};

// boundary holds width * height flags in rows (non-zero: boundary). The result holds
// width * height colours in rows (0xAARRGGBB, not premultiplied): 0 where nothing is filled,
// the seed's colour with alpha 0xFF where a region filled, and with alpha 0x7F on the pixels
// the fill grew into. A seed outside the mask or on a boundary or on an already filled pixel
// fills nothing; later seeds do not refill what earlier ones filled.
std::vector<TColor32> FillRegionMask(int width, int height, const std::vector<unsigned char>& boundary,
                                     const std::vector<RegionSeed>& seeds);

// The boundary mask of a silhouette image: every pixel with a non-zero alpha.
std::vector<unsigned char> BoundaryMaskOf(const QImage& silhouette);
// The fill result as an image for blending.
QImage RegionFillImage(int width, int height, const std::vector<TColor32>& pixels);

} // namespace rir
