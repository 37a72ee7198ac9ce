// SPDX-License-Identifier: MIT
// GIF for canvases through giflib: the first image only, drawn opaque on the logical screen.
// Reading stops after that image (and, when it is not interlaced, after the rows painted).
#include "base/byte_cursor.h"
#include "imaging/canvas_decoders.h"
#include "imaging/canvas_layout.h"
#include "imaging/checked_size.h"
#include "imaging/gif_records.h"

#include <algorithm>
#include <array>
#include <gif_lib.h>
#include <memory>
#include <vector>

namespace kelmora::imaging {
namespace {

int readFromCursor(GifFileType* gif, GifByteType* buffer, int length) {
    auto* cursor = static_cast<base::ByteCursor*>(gif->UserData);
    const auto wanted = static_cast<std::size_t>(std::max(length, 0));
    const std::size_t count = std::min(wanted, cursor->remaining());
    const std::span<const std::uint8_t> bytes = cursor->take(count);
    std::copy(bytes.begin(), bytes.end(), buffer);
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

std::uint32_t colourAt(const ColorMapObject* map, int index) {
    if (index < 0 || index >= map->ColorCount) {
        return 0xFF000000u;
    }
    const GifColorType& c = map->Colors[index];
    return opaque(c.Red, c.Green, c.Blue);
}

// A picture to be shrunk to fit is held at every step-th pixel, as long as that still covers the
// size it is drawn at: a few bytes claiming a huge logical screen then cost no more than the
// thumbnail they become.
int fitStep(int width, int height, const DecodeRequest& request) {
    if (request.fitWidth <= 0 || request.fitHeight <= 0) {
        return 1;
    }
    const Placement drawn = shrinkToFit(width, height, request.fitWidth, request.fitHeight);
    return std::max(1,
                    std::min(width / std::max(drawn.width, 1), height / std::max(drawn.height, 1)));
}

} // namespace

Outcome<Picture> decodeGif(std::span<const std::uint8_t> bytes, const DecodeRequest& request) {
    base::ByteCursor cursor(bytes);
    int error = 0;
    GifHandle gif(DGifOpen(&cursor, &readFromCursor, &error));
    if (!gif) {
        return failed("GIF header unreadable");
    }
    if (!advanceToFirstImage(gif.get())) {
        return failed("GIF has no readable first image");
    }
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr) {
        return failed("GIF image without a colour table");
    }
    if (frame.Width < 1 || frame.Height < 1 || !dimensionsAllowed(frame.Width, frame.Height)) {
        return failed("GIF image size outside the picture caps");
    }
    // The picture is the logical screen; a frame without one stands alone.
    const int screenWidth = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
    const int screenHeight = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
    const int step = fitStep(screenWidth, screenHeight, request);
    std::optional<Picture> picture = allocatePicture(screenWidth, screenHeight, request, step);
    if (!picture) {
        return failed("GIF screen outside the picture caps");
    }
    const std::uint32_t background =
        gif->SColorMap != nullptr ? colourAt(gif->SColorMap, gif->SBackGroundColor) : 0xFF000000u;
    std::fill(picture->pixels.begin(), picture->pixels.end(), background);

    // Rows in the order they are stored: four passes when interlaced, else top to bottom.
    constexpr int kPassStart[] = {0, 4, 2, 1};
    constexpr int kPassStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // Every index a pixel can hold, looked up once.
    std::array<std::uint32_t, 256> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = colourAt(colours, static_cast<int>(i));
    }
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kPassStart[pass] : 0;
        const int rowStep = frame.Interlace ? kPassStep[pass] : 1;
        for (int row = start; row < frame.Height; row += rowStep) {
            const int y = frame.Top + row;
            if (!frame.Interlace && y / step >= picture->height) {
                return std::move(*picture); // nothing further down is painted
            }
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
                return failed("GIF image data cut short or damaged");
            }
            if (y % step != 0 || y / step >= picture->height) {
                continue;
            }
            std::uint32_t* out = picture->row(y / step);
            // The first column of the frame that falls on a held column, then every step-th.
            for (int column = (step - frame.Left % step) % step; column < frame.Width;
                 column += step) {
                const int x = (frame.Left + column) / step;
                if (x < picture->width) {
                    out[x] = palette[line[static_cast<std::size_t>(column)]];
                }
            }
        }
    }
    return std::move(*picture);
}

} // namespace kelmora::imaging
