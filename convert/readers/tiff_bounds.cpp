// SPDX-License-Identifier: MIT
#include "convert/readers/tiff_bounds.h"

#include <algorithm>

namespace kelmora::convert {
namespace {

// The most bytes a compressed byte can give, for the compressions with such a bound; 0 for the
// rest, which only promise a bit per row (CCITT's two-dimensional codes repeat a whole row in a
// bit).
std::uint64_t mostExpansion(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:     // as stored; libtiff still reads a file cut short, so allow for that
    case COMPRESSION_PACKBITS: // two bytes give at most 128
        return 64;
    case COMPRESSION_LZW: // a code of 9 bits or more gives at most 4,096 bytes
        return 4096 * 8 / 9 + 1;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    case COMPRESSION_JPEG: // a bit or more per 8 x 8 block of 8-bit samples
    case COMPRESSION_OJPEG:
        return 64 * 8;
    default:
        return 0;
    }
}

struct Claim {
    std::uint64_t bytes = 0; // decompressed
    std::uint64_t rows = 0;
};

// What each strip or tile claims, read from the directory once: every one claims the same but
// the last strip of each plane, which holds the rows left over.
class StrileClaims {
public:
    StrileClaims(TIFF* tiff, std::uint32_t height) {
        if (TIFFIsTiled(tiff)) {
            std::uint32_t tileLength = 0;
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
            whole_ = last_ = {TIFFTileSize64(tiff), tileLength};
            return;
        }
        std::uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
        stripsPerPlane_ = (height - 1) / rowsPerStrip + 1;
        const std::uint32_t lastRows = height - (stripsPerPlane_ - 1) * rowsPerStrip;
        whole_ = {TIFFVStripSize64(tiff, rowsPerStrip), rowsPerStrip};
        last_ = {TIFFVStripSize64(tiff, lastRows), lastRows};
    }

    // The decompressed size and rows of strip or tile `index`.
    const Claim& of(std::uint32_t index) const {
        return index % stripsPerPlane_ == stripsPerPlane_ - 1 ? last_ : whole_;
    }

private:
    std::uint32_t stripsPerPlane_ = 1; // tiles: every one is "last" and claims the same
    Claim whole_;
    Claim last_;
};

} // namespace

bool tiffDataCouldHold(TIFF* tiff, std::uint64_t fileSize) {
    std::uint32_t height = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (height == 0) {
        return false;
    }
    const std::uint32_t striles =
        TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // Sums are held below 2^48, far beyond any picture within the caps, so that the products
    // below cannot overflow.
    constexpr std::uint64_t kPlenty = std::uint64_t{1} << 48;
    std::uint64_t present = 0;
    const StrileClaims claims(tiff, height);
    Claim claimed;
    for (std::uint32_t i = 0; i < striles; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
        const std::uint64_t count = TIFFGetStrileByteCount(tiff, i);
        const std::uint64_t inFile = offset < fileSize ? std::min(count, fileSize - offset) : 0;
        present = std::min(present + inFile, kPlenty);
        const Claim& claim = claims.of(i);
        claimed.bytes = std::min(claimed.bytes + std::min(claim.bytes, kPlenty), kPlenty);
        claimed.rows = std::min(claimed.rows + std::min(claim.rows, kPlenty), kPlenty);
    }
    const std::uint64_t expansion = mostExpansion(compression);
    return expansion != 0 ? present * expansion >= claimed.bytes : present * 8 >= claimed.rows;
}

} // namespace kelmora::convert
