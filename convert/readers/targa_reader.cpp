// SPDX-License-Identifier: MIT
// Targa, for the command line: uncompressed or run-length coded; 8-bit indexes into a colour map,
// true colour of 15, 16, 24 or 32 bits, or 8-bit grey; rows stored from the bottom or the top.
// The pixels are cjpeg's: 5-bit channels widened as it widens them, the alpha of 32 bits left
// out, grey written with one component. Unlike cjpeg it also reads maps of 15, 16 or 32 bits
// and maps that do not start at index 0.
#include "base/byte_cursor.h"
#include "convert/readers/file_cursor.h"
#include "convert/readers/reader_messages.h"
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kelmora::convert {
namespace {

constexpr std::size_t kHeaderSize = 18;
// A run-length packet holds at most this many pixels.
constexpr std::uint64_t kMostPixelsAPacket = 128;

constexpr char kCutShort[] = "Targa cut short";
constexpr char kIndexOutsideMap[] = "Targa colour index outside its map";
constexpr char kOverTheCaps[] = "Targa" KELMORA_OVER_THE_CAPS;

struct Header {
    std::uint8_t idLength = 0;
    std::uint8_t mapType = 0;
    std::uint8_t imageType = 0;
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t pixelBits = 0;
    std::uint8_t descriptor = 0;

    bool runLength() const { return imageType > 8; }
    int kind() const { return imageType & 7; } // 1 mapped, 2 true colour, 3 grey
    bool topDown() const { return (descriptor & 0x20) != 0; }
    int interlacing() const { return descriptor >> 6; }
    int alphaBits() const { return descriptor & 0x0F; }
    // 15 bits are stored in 2 bytes, as 16.
    std::size_t pixelBytes() const { return (pixelBits + 7u) / 8; }
    std::size_t mapEntryBytes() const { return (mapEntryBits + 7u) / 8; }
};

Header readHeader(base::ByteCursor& cursor) {
    Header header;
    header.idLength = cursor.u8();
    header.mapType = cursor.u8();
    header.imageType = cursor.u8();
    header.mapFirst = cursor.u16le();
    header.mapLength = cursor.u16le();
    header.mapEntryBits = cursor.u8();
    cursor.skip(4); // the origin on a screen
    header.width = cursor.u16le();
    header.height = cursor.u16le();
    header.pixelBits = cursor.u8();
    header.descriptor = cursor.u8();
    return header;
}

bool validMapEntryBits(int bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Targa has no signature, so the header must hold together throughout.
bool plausible(const Header& header) {
    const int kind = header.kind();
    if ((header.imageType & ~8) < 1 || (header.imageType & ~8) > 3 || header.mapType > 1) {
        return false;
    }
    if (header.mapType == 1 ? header.mapLength == 0 || !validMapEntryBits(header.mapEntryBits)
                            : header.mapFirst != 0 || header.mapLength != 0 ||
                                  header.mapEntryBits != 0 || kind == 1) {
        return false;
    }
    const int bits = header.pixelBits;
    const bool depthValid =
        kind == 2 ? bits == 15 || bits == 16 || bits == 24 || bits == 32 : bits == 8 || bits == 16;
    return depthValid && header.width != 0 && header.height != 0 && header.alphaBits() <= 8 &&
           header.interlacing() != 3;
}

// cjpeg's widening of a 5-bit channel.
std::uint8_t widened(unsigned five) {
    return static_cast<std::uint8_t>((five * 255 + 15) / 31);
}

// Red, green and blue of a 16-bit pixel, stored little-endian as xRRRRRGG GGGBBBBB.
PaletteEntry ofSixteenBits(std::uint8_t low, std::uint8_t high) {
    const unsigned value = low | static_cast<unsigned>(high) << 8;
    return {widened(value >> 10 & 0x1F), widened(value >> 5 & 0x1F), widened(value & 0x1F)};
}

class TargaSource : public RowSource {
public:
    TargaSource(const SourceFile& source, const Header& header, std::uint64_t pixelsAt)
        : file_(source.file)
        , in_(source.file, pixelsAt, source.size)
        , messages_(source.messages)
        , header_(header)
        , pixelsAt_(pixelsAt)
        , stored_(std::size_t{header.width} * header.pixelBytes()) {}

    // Which indexes the map holds; the others are refused where a pixel uses them.
    std::array<bool, 256> inMap{};

    bool readRow(std::span<std::uint8_t> row) override {
        const char* failure = rowOrWhy(row);
        if (failure != nullptr && messages_ != nullptr) {
            messages_->fail(failure);
        }
        return failure == nullptr;
    }

private:
    // Null, or why the row cannot be read.
    const char* rowOrWhy(std::span<std::uint8_t> row) {
        const int wanted = next_++;
        if (header_.topDown()) {
            return storedRow(wanted, row);
        }
        if (!header_.runLength()) {
            return storedRow(height - 1 - wanted, row);
        }
        // Runs may cross rows, so the rows of a picture stored from the bottom are all decoded
        // before its top row is given.
        if (whole_.empty()) {
            const std::size_t rowBytes = row.size();
            const auto bytes = imaging::checkedMul(rowBytes, static_cast<std::size_t>(height));
            if (!bytes) {
                return kOverTheCaps;
            }
            whole_.resize(*bytes);
            for (int y = 0; y < height; ++y) {
                const auto at = static_cast<std::size_t>(height - 1 - y) * rowBytes;
                if (const char* failure = storedRow(y, std::span(whole_).subspan(at, rowBytes))) {
                    whole_.clear();
                    return failure;
                }
            }
        }
        const auto at = static_cast<std::size_t>(wanted) * row.size();
        std::copy_n(whole_.begin() + static_cast<long>(at), row.size(), row.begin());
        return nullptr;
    }

    // Stored row `y` (0 the first stored), read in order where the pixels are run-length coded.
    const char* storedRow(int y, std::span<std::uint8_t> row) {
        if (header_.runLength() ? !decodeRuns() : !readAt(file_, pixelsAt_ + rowAt(y), stored_)) {
            return kCutShort;
        }
        return converted(row);
    }

    std::uint64_t rowAt(int y) const { return std::uint64_t{stored_.size()} * y; }

    bool decodeRuns() {
        const std::size_t size = header_.pixelBytes();
        const std::span<std::uint8_t> repeated(pixel_.data(), size);
        for (std::size_t at = 0; at < stored_.size(); at += size) {
            if (left_ == 0) {
                const std::optional<std::uint8_t> packet = in_.next();
                if (!packet) {
                    return false;
                }
                repeating_ = (*packet & 0x80) != 0;
                left_ = (*packet & 0x7F) + 1;
                if (repeating_ && !in_.read(repeated)) {
                    return false;
                }
            }
            const std::span<std::uint8_t> pixel = std::span(stored_).subspan(at, size);
            if (repeating_) {
                std::ranges::copy(repeated, pixel.begin());
            } else if (!in_.read(pixel)) {
                return false;
            }
            --left_;
        }
        return true;
    }

    // The stored pixels in the row's form.
    const char* converted(std::span<std::uint8_t> row) const {
        if (header_.pixelBits == 15 || header_.pixelBits == 16) {
            for (int x = 0; x < width; ++x) {
                const PaletteEntry colour = ofSixteenBits(stored_[2 * x], stored_[2 * x + 1]);
                row[3 * x] = colour.red;
                row[3 * x + 1] = colour.green;
                row[3 * x + 2] = colour.blue;
            }
            return nullptr;
        }
        if (form == PixelForm::Indexed &&
            !std::ranges::all_of(stored_, [this](std::uint8_t index) { return inMap[index]; })) {
            return kIndexOutsideMap;
        }
        std::ranges::copy(stored_, row.begin());
        return nullptr;
    }

    std::FILE* file_;
    FileCursor in_;
    ReaderMessages* messages_;
    Header header_;
    std::uint64_t pixelsAt_;
    std::vector<std::uint8_t> stored_;
    int next_ = 0;
    // The run being decoded: pixels left in it, and whether they repeat pixel_.
    int left_ = 0;
    bool repeating_ = false;
    std::array<std::uint8_t, 4> pixel_{};
    // A run-length picture stored from the bottom, top row first.
    std::vector<std::uint8_t> whole_;
};

// The map's entries for indexes 0 to 255 into the palette, and which of them it holds.
bool readMap(const SourceFile& source, const Header& header, TargaSource& targa) {
    if (header.mapFirst > 255) {
        return true;
    }
    const std::size_t entries = std::min<std::size_t>(header.mapLength, 256 - header.mapFirst);
    std::vector<std::uint8_t> map(entries * header.mapEntryBytes());
    if (!readAt(source.file, kHeaderSize + header.idLength, map)) {
        return false;
    }
    base::ByteCursor cursor(map);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t index = header.mapFirst + i;
        PaletteEntry& entry = targa.palette[index];
        if (header.mapEntryBits <= 16) {
            const std::uint8_t low = cursor.u8();
            entry = ofSixteenBits(low, cursor.u8());
        } else {
            entry.blue = cursor.u8();
            entry.green = cursor.u8();
            entry.red = cursor.u8();
            cursor.skip(header.mapEntryBits == 32 ? 1 : 0);
        }
        targa.inMap[index] = true;
    }
    return cursor.ok();
}

} // namespace

bool hasTargaHeader(imaging::FirstBytes bytes) {
    if (bytes.size() < kHeaderSize) {
        return false;
    }
    base::ByteCursor cursor(bytes.first(kHeaderSize));
    return plausible(readHeader(cursor));
}

Accepted acceptTarga(SourceFile& source) {
    if (!hasTargaHeader(source.first())) {
        return imaging::notThisFormat("no Targa header");
    }
    base::ByteCursor cursor(source.first().first(kHeaderSize));
    const Header header = readHeader(cursor);
    // The kinds cjpeg does not read either.
    if (header.kind() == 1 && header.pixelBits != 8) {
        return imaging::unsupportedKind("Targa of 16-bit colour indexes");
    }
    if (header.kind() == 3 && header.pixelBits != 8) {
        return imaging::unsupportedKind("Targa of 16-bit grey");
    }
    if (header.interlacing() != 0) {
        return imaging::unsupportedKind("interlaced Targa");
    }
    if (!imaging::dimensionsAllowed(header.width, header.height)) {
        return imaging::overCaps(kOverTheCaps);
    }
    // Neither the map nor the pixels' size can pass 64-bit sizes: each factor is 16 bits.
    const std::uint64_t mapBytes =
        header.mapType == 1 ? std::uint64_t{header.mapLength} * header.mapEntryBytes() : 0;
    const std::uint64_t pixelsAt = kHeaderSize + header.idLength + mapBytes;
    const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
    // Uncompressed, every pixel is stored; coded, a packet of at most 128 pixels takes a byte and
    // at least one pixel.
    const std::uint64_t leastBytes =
        header.runLength()
            ? (pixels + kMostPixelsAPacket - 1) / kMostPixelsAPacket * (1 + header.pixelBytes())
            : pixels * header.pixelBytes();
    if (pixelsAt > source.size || leastBytes > source.size - pixelsAt) {
        return imaging::failed(kCutShort);
    }
    auto targa = std::make_unique<TargaSource>(source, header, pixelsAt);
    targa->width = header.width;
    targa->height = header.height;
    switch (header.pixelBits) {
    case 8:
        targa->form = header.kind() == 1 ? PixelForm::Indexed : PixelForm::Gray;
        targa->oneComponent = header.kind() == 3;
        break;
    case 24:
        targa->form = PixelForm::ColourBgr;
        break;
    case 32:
        // cjpeg leaves the alpha out; it is read only where it is asked for and the header
        // says all 8 bits of it are there.
        targa->form = source.request.alpha && header.alphaBits() == 8 ? PixelForm::ColourBgra
                                                                      : PixelForm::ColourBgrx;
        break;
    default:
        targa->form = PixelForm::Colour;
        break;
    }
    if (header.kind() == 1 && !readMap(source, header, *targa)) {
        return imaging::failed(kCutShort);
    }
    return std::unique_ptr<RowSource>(std::move(targa));
}

} // namespace kelmora::convert
