// SPDX-License-Identifier: MIT
// PCX: 8 bits (a palette in the last 768 bytes) or 24 bits (red, green and blue planes per line).
#include "convert/readers/file_reader.h"
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"
#include "imaging/pcx_rle.h"

#include <algorithm>
#include <vector>

namespace kelmora::convert {
namespace {

// Two hundred fifty-six palette entries of three bytes each, which an 8-bit picture keeps at the
// very end of the file.
constexpr std::uint64_t kPaletteSize = 768;

// Decodes one run-length coded line for each row, from the bytes between the header and the
// palette (or the file's end). An 8-bit line is given as indices; the three planes of a 24-bit
// line are interleaved into red, green, blue triples.
class PcxSource : public RowSource {
public:
    // The reader sees only the bytes from the header's end up to dataEnd, so decoding never runs
    // into the palette. lineBytes is planes times bytesPerLine, and planeBytes is bytesPerLine.
    PcxSource(std::FILE* file, std::uint64_t dataEnd, std::size_t lineBytes, std::size_t planeBytes)
        : data_(file, imaging::kPcxHeaderSize, dataEnd)
        , line_(lineBytes)
        , planeBytes_(planeBytes) {}

    bool readRow(std::span<std::uint8_t> row) override {
        if (!decodeLine()) {
            return false;
        }
        if (form == PixelForm::Indexed) {
            // Only the first width bytes are given: the line's padding up to bytesPerLine is
            // dropped.
            std::copy_n(line_.begin(), width, row.begin());
            return true;
        }
        // The planes lie one after another within the line. With bytesPerLine 100, for example,
        // green starts at byte 100 and blue at byte 200.
        const std::uint8_t* red = line_.data();
        const std::uint8_t* green = red + planeBytes_;
        const std::uint8_t* blue = green + planeBytes_;
        std::uint8_t* out = row.data();
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = red[x];
            out[1] = green[x];
            out[2] = blue[x];
        }
        return true;
    }

private:
    // Runs are decoded from the read-ahead bytes, never past the coded data: a picture whose
    // data ends early fails. A repeat marker at the end of what is buffered waits for its value.
    bool decodeLine() {
        std::size_t filled = 0;
        while (filled < line_.size()) {
            const std::size_t taken = imaging::decodePcxRuns(data_.buffered(2), line_, filled);
            // When no byte is taken and the line is still short, the coded data can give nothing
            // more, so the row fails instead of looping forever.
            if (taken == 0 && filled < line_.size()) {
                return false;
            }
            data_.consume(taken);
        }
        return true;
    }

    BoundedFileReader data_;
    std::vector<std::uint8_t> line_;
    std::size_t planeBytes_;
};

} // namespace

Accepted acceptPcx(SourceFile& source) {
    if (source.first().size() < imaging::kPcxHeaderSize) {
        return imaging::notThisFormat("shorter than a PCX header");
    }
    base::ByteCursor cursor(source.first().first(imaging::kPcxHeaderSize));
    imaging::PcxHeader header;
    if (!imaging::hasPcxSignature(source.first()) || !imaging::readPcxHeader(cursor, header) ||
        header.right == header.left || header.bottom == header.top) {
        return imaging::notThisFormat("no PCX header");
    }
    const int depth = header.bitsPerPixel * header.planes;
    if (depth != 8 && depth != 24) {
        return imaging::notThisFormat("PCX of a depth other than 8 or 24 bits");
    }
    const bool indexed = depth == 8;
    // For 8 bits the coded data stops where the last 768 bytes begin, and min keeps a file shorter
    // than that from wrapping below zero; such a file is rejected just after. For 24 bits the
    // coded data runs to the end of the file.
    const std::uint64_t paletteAt =
        indexed ? source.size - std::min(source.size, kPaletteSize) : source.size;
    const std::size_t lineBytes = std::size_t{header.planes} * header.bytesPerLine;
    // Each plane must hold the width; the 8-bit palette must fit behind the header.
    if (!imaging::dimensionsAllowed(header.width(), header.height()) ||
        header.bytesPerLine < header.width() ||
        (indexed && (header.planes != 1 || source.size < imaging::kPcxHeaderSize + kPaletteSize)) ||
        (!indexed && header.planes != 3)) {
        return imaging::failed("PCX size, lines or planes do not hold together");
    }
    const std::uint64_t codedBytes = paletteAt - imaging::kPcxHeaderSize;
    // Each coded byte gives at most kPcxMostBytesPerCodedByte decoded bytes, so data this short
    // cannot fill height times lineBytes and is refused before any row is read.
    if (codedBytes * imaging::kPcxMostBytesPerCodedByte <
        static_cast<std::uint64_t>(header.height()) * lineBytes) {
        return imaging::failed("PCX too short for the picture it claims");
    }
    auto pcx = std::make_unique<PcxSource>(source.file, paletteAt, lineBytes, header.bytesPerLine);
    pcx->width = static_cast<int>(header.width());
    pcx->height = static_cast<int>(header.height());
    pcx->form = indexed ? PixelForm::Indexed : PixelForm::Colour;
    if (indexed) {
        std::uint8_t palette[kPaletteSize];
        if (!readAt(source.file, paletteAt, palette)) {
            return imaging::failed("PCX palette unreadable");
        }
        for (std::size_t i = 0; i < 256; ++i) {
            // Entry i is the triple at bytes 3i, 3i+1 and 3i+2, in red, green, blue order.
            pcx->palette[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        }
    }
    return std::unique_ptr<RowSource>(std::move(pcx));
}

} // namespace kelmora::convert
