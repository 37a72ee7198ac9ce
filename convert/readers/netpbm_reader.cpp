// SPDX-License-Identifier: MIT
// Netpbm: PPM, PGM and PBM, binary (P6, P5, P4) and plain (P3, P2, P1), for the command line.
// Samples of any maxval up to 65,535 are scaled to 8 bits as cjpeg scales them, and PGM and PBM
// are grey rows written with one component as cjpeg writes PGM, so that the JPEG is cjpeg's. In
// PBM 1 is black.
#include "convert/readers/file_cursor.h"
#include "convert/readers/reader_messages.h"
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"

#include <algorithm>
#include <vector>

namespace kelmora::convert {
namespace {

// The reasons a reader gives, each naming the format the file's signature says.
struct Reasons {
    const char* headerUnreadable;
    const char* noSize;
    const char* maxval;
    const char* overCaps;
    const char* cutShort;
    const char* badSample;
    const char* sampleAboveMaxval;
};

#define KELMORA_NETPBM_REASONS(format, badSample)                                                  \
    Reasons {                                                                                      \
        format " header unreadable", format " of no width or height",                              \
            format " maxval outside 1 to 65,535", format KELMORA_OVER_THE_CAPS,                    \
            format " cut short", badSample, format " sample above its maxval"                      \
    }

constexpr Reasons kPbmReasons = KELMORA_NETPBM_REASONS("PBM", "PBM pixel other than 0 or 1");
constexpr Reasons kPgmReasons = KELMORA_NETPBM_REASONS("PGM", "PGM sample not a number");
constexpr Reasons kPpmReasons = KELMORA_NETPBM_REASONS("PPM", "PPM sample not a number");

#undef KELMORA_NETPBM_REASONS

struct Kind {
    bool bitmap;
    bool plain;
    int samplesPerPixel;
    const Reasons* reasons;
};

// By the digit after the "P".
Kind kindOf(std::uint8_t digit) {
    switch (digit) {
    case '1':
        return {true, true, 1, &kPbmReasons};
    case '4':
        return {true, false, 1, &kPbmReasons};
    case '2':
        return {false, true, 1, &kPgmReasons};
    case '5':
        return {false, false, 1, &kPgmReasons};
    case '3':
        return {false, true, 3, &kPpmReasons};
    default:
        return {false, false, 3, &kPpmReasons};
    }
}

bool isWhitespace(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

bool isDigit(std::uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// The next byte, a comment (from "#" to the end of its line) read as the line's end.
std::optional<std::uint8_t> nextOutsideComments(FileCursor& in) {
    std::optional<std::uint8_t> byte = in.next();
    if (byte == '#') {
        do {
            byte = in.next();
        } while (byte && *byte != '\n');
    }
    return byte;
}

// The next byte that is neither whitespace nor in a comment.
std::optional<std::uint8_t> nextMark(FileCursor& in) {
    std::optional<std::uint8_t> byte;
    do {
        byte = nextOutsideComments(in);
    } while (byte && isWhitespace(*byte));
    return byte;
}

// Well past every limit: a longer run of digits stays here rather than wrapping.
constexpr std::uint64_t kHuge = 1'000'000'000;

struct Number {
    enum State { Read, Ended, NotANumber };
    State state = NotANumber;
    std::uint32_t value = 0;
};

// An unsigned decimal number after whitespace and comments, and the one byte that ends it, which
// must be whitespace (or a comment's line) unless the file ends there. In a binary file the
// raster starts right after that byte.
Number number(FileCursor& in) {
    std::optional<std::uint8_t> byte = nextMark(in);
    if (!byte) {
        return {Number::Ended};
    }
    if (!isDigit(*byte)) {
        return {Number::NotANumber};
    }
    std::uint64_t value = 0;
    for (; byte && isDigit(*byte); byte = nextOutsideComments(in)) {
        value = std::min(value * 10 + (*byte - '0'), kHuge);
    }
    if (byte && !isWhitespace(*byte)) {
        return {Number::NotANumber};
    }
    return {Number::Read, static_cast<std::uint32_t>(value)};
}

// The number, or nothing where none was read.
std::optional<std::uint32_t> numberOrNothing(FileCursor& in) {
    const Number read = number(in);
    return read.state == Number::Read ? std::optional<std::uint32_t>(read.value) : std::nullopt;
}

class NetpbmSource : public RowSource {
public:
    NetpbmSource(const SourceFile& source, Kind kind)
        : in_(source.file, 2, source.size)
        , kind_(kind)
        , messages_(source.messages) {}

    // The header after the signature; the raster starts where it ends.
    imaging::Outcome<bool> readHeader(std::uint64_t fileSize) {
        const Reasons& reasons = *kind_.reasons;
        const std::optional<std::uint32_t> columns = numberOrNothing(in_);
        const std::optional<std::uint32_t> rows = columns ? numberOrNothing(in_) : std::nullopt;
        const std::optional<std::uint32_t> maxval = !rows          ? std::nullopt
                                                    : kind_.bitmap ? std::optional<std::uint32_t>(1)
                                                                   : numberOrNothing(in_);
        if (!maxval) {
            return imaging::signatureOnly(reasons.headerUnreadable);
        }
        if (*columns == 0 || *rows == 0) {
            return imaging::failed(reasons.noSize);
        }
        if (*maxval == 0 || *maxval > 65535) {
            return imaging::failed(reasons.maxval);
        }
        if (!imaging::dimensionsAllowed(*columns, *rows)) {
            return imaging::overCaps(reasons.overCaps);
        }
        width = static_cast<int>(*columns);
        height = static_cast<int>(*rows);
        maxval_ = *maxval;
        form = kind_.samplesPerPixel == 1 ? PixelForm::Gray : PixelForm::Colour;
        oneComponent = kind_.samplesPerPixel == 1;
        // The fewest bytes the raster can take: a byte a pixel of plain PBM, a digit and a
        // separator a sample of the other plain formats, every stored byte of a binary one.
        const std::size_t samples = static_cast<std::size_t>(width) * kind_.samplesPerPixel;
        std::size_t rowBytes = samples;
        if (kind_.bitmap && !kind_.plain) {
            rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
        } else if (!kind_.plain && maxval_ > 255) {
            rowBytes = 2 * samples;
        }
        const auto leastBytes = imaging::checkedMul(rowBytes, static_cast<std::size_t>(height));
        const std::uint64_t rasterAt = in_.offset();
        const std::uint64_t held = fileSize - std::min(fileSize, rasterAt);
        if (!leastBytes ||
            *leastBytes + (kind_.plain && !kind_.bitmap ? *leastBytes - 1 : 0) > held) {
            return imaging::failed(reasons.cutShort);
        }
        stored_.resize(kind_.plain || maxval_ == 255 ? 0 : rowBytes);
        if (!kind_.bitmap && maxval_ != 255) {
            scale_.resize(std::size_t{maxval_} + 1);
            for (std::uint32_t value = 0; value <= maxval_; ++value) {
                scale_[value] = static_cast<std::uint8_t>((value * 255 + maxval_ / 2) / maxval_);
            }
        }
        return true;
    }

    bool readRow(std::span<std::uint8_t> row) override {
        const char* failure = kind_.plain    ? plainRow(row)
                              : kind_.bitmap ? bitmapRow(row)
                                             : binaryRow(row);
        if (failure != nullptr && messages_ != nullptr) {
            messages_->fail(failure);
        }
        return failure == nullptr;
    }

private:
    std::uint8_t scaled(std::uint32_t value) const {
        return scale_.empty() ? static_cast<std::uint8_t>(value) : scale_[value];
    }

    // Each returns null, or why the row cannot be read.
    const char* bitmapRow(std::span<std::uint8_t> row) {
        if (!in_.read(stored_)) {
            return kind_.reasons->cutShort;
        }
        for (int x = 0; x < width; ++x) {
            const bool black = ((stored_[static_cast<std::size_t>(x) / 8] << (x % 8)) & 0x80) != 0;
            row[x] = black ? 0 : 255;
        }
        return nullptr;
    }

    const char* binaryRow(std::span<std::uint8_t> row) {
        if (maxval_ == 255) {
            return in_.read(row) ? nullptr : kind_.reasons->cutShort;
        }
        if (!in_.read(stored_)) {
            return kind_.reasons->cutShort;
        }
        const std::size_t samples = row.size();
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint32_t value =
                maxval_ > 255 ? std::uint32_t{stored_[2 * i]} << 8 | stored_[2 * i + 1]
                              : stored_[i];
            if (value > maxval_) {
                return kind_.reasons->sampleAboveMaxval;
            }
            row[i] = scaled(value);
        }
        return nullptr;
    }

    const char* plainRow(std::span<std::uint8_t> row) {
        for (std::uint8_t& sample : row) {
            if (kind_.bitmap) {
                // Plain PBM's pixels need nothing between them.
                const std::optional<std::uint8_t> mark = nextMark(in_);
                if (!mark) {
                    return kind_.reasons->cutShort;
                }
                if (*mark != '0' && *mark != '1') {
                    return kind_.reasons->badSample;
                }
                sample = *mark == '1' ? 0 : 255;
                continue;
            }
            const Number read = number(in_);
            if (read.state != Number::Read) {
                return read.state == Number::Ended ? kind_.reasons->cutShort
                                                   : kind_.reasons->badSample;
            }
            if (read.value > maxval_) {
                return kind_.reasons->sampleAboveMaxval;
            }
            sample = scaled(read.value);
        }
        return nullptr;
    }

    FileCursor in_;
    Kind kind_;
    ReaderMessages* messages_;
    std::uint32_t maxval_ = 255;
    // The stored bytes of a binary row.
    std::vector<std::uint8_t> stored_;
    // The 8-bit sample of each value up to maxval; empty for a maxval of 255, read as stored.
    std::vector<std::uint8_t> scale_;
};

} // namespace

bool hasNetpbmSignature(imaging::FirstBytes bytes) {
    return bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' &&
           (isWhitespace(bytes[2]) || bytes[2] == '#');
}

Accepted acceptNetpbm(SourceFile& source) {
    if (!hasNetpbmSignature(source.first())) {
        return imaging::notThisFormat("no netpbm signature");
    }
    auto netpbm = std::make_unique<NetpbmSource>(source, kindOf(source.first()[1]));
    const imaging::Outcome<bool> header = netpbm->readHeader(source.size);
    if (!header) {
        return header.refusal();
    }
    return std::unique_ptr<RowSource>(std::move(netpbm));
}

} // namespace kelmora::convert
