// Writes small GIF files for the tests (giflib).
#pragma once

#include <QByteArray>
#include <gif_lib.h>
#include <vector>

namespace rirtest {

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    std::vector<GifColorType> localColors; // empty: the global palette
    std::vector<unsigned char> pixels;     // width x height palette indexes, row by row
};

inline int writeToArray(GifFileType* gif, const GifByteType* data, int length)
{
    // giflib calls this with each block of encoded bytes; UserData is the QByteArray handed to
    // EGifOpen, so blocks are appended in the order written, and returning the full length reports
    // the block as written.
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// Palettes must hold a power of two of colours.
inline QByteArray makeGif(int screenWidth, int screenHeight, const std::vector<GifColorType>& globalColors,
                          const std::vector<GifFrame>& frames)
{
    QByteArray out;
    int error = 0;
    // The output array is passed as user data, so every byte giflib writes lands in out before
    // EGifCloseFile returns.
    GifFileType* gif = EGifOpen(&out, writeToArray, &error);
    if (!gif)
        return {};
    ColorMapObject* global =
        globalColors.empty() ? nullptr : GifMakeMapObject(int(globalColors.size()), globalColors.data());
    // Colour resolution 8 and background index 0; a null map writes the screen without a global
    // palette, leaving each frame to bring its own.
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global);
    for (const GifFrame& f : frames) {
        ColorMapObject* local =
            f.localColors.empty() ? nullptr : GifMakeMapObject(int(f.localColors.size()), f.localColors.data());
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
        std::vector<int> order;
        if (f.interlace) {
            // The four GIF interlace passes. For a height of 10 they give the order 0, 8 | 4 | 2,
            // 6 | 1, 3, 5, 7, 9, so a decoder must put rows back in place to read the picture.
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = start[pass]; row < f.height; row += step[pass])
                    order.push_back(row);
        } else {
            for (int row = 0; row < f.height; ++row)
                order.push_back(row);
        }
        for (int row : order) {
            // Copies one row out of the const frame because EGifPutLine takes a non-const pointer.
            // The frame's pixels must hold at least width × height entries.
            std::vector<GifPixelType> line(f.pixels.begin() + row * f.width, f.pixels.begin() + (row + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
        // Freed only after all the frame's lines are written, as the image descriptor was given
        // this map.
        if (local)
            GifFreeMapObject(local);
    }
    // Closing writes the trailer through writeToArray and frees gif; the global map is freed after
    // it, once no frame can refer to it.
    EGifCloseFile(gif, &error);
    if (global)
        GifFreeMapObject(global);
    return out;
}

} // namespace rirtest
