// SPDX-License-Identifier: MIT
#include "tests/support/image_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <tiffio.h>

namespace kelmora::testing {
namespace {

// Stores the low 16 bits of value, low byte first, so the result is little-endian and any higher
// bits are dropped.
void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
// Writes the low half, then the high half, each little-endian, which gives a 4-byte little-endian
// value.
void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Rounds a row of width * bits bits up to whole 32-bit words, as bitmap rows need. For example,
// width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes, and width 5 at 1 bit gives 4 bytes.
std::size_t stride(int width, int bits) {
    return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

// A 40-byte header, or with masks (red, green, blue, alpha) a 108-byte one that holds them.
Bytes bitmapFile(int width, int height, int bits, const std::vector<Rgb>& table,
                 const std::function<void(Bytes& row, int y)>& writeRow, bool topDown,
                 const std::vector<std::uint32_t>& masks = {}) {
    // Builds the 14-byte file header first. Its size and data-offset fields are known in advance
    // because every row takes exactly rowSize bytes.
    Bytes out{'B', 'M'};
    const std::size_t rowSize = stride(width, bits);
    const std::uint32_t headerSize = masks.empty() ? 40 : 108;
    // Pixel rows begin right after the file header, the info header and the colour table, which
    // has four bytes per entry.
    const std::uint32_t offset = 14 + headerSize + static_cast<std::uint32_t>(table.size() * 4);
    put32(out, offset + static_cast<std::uint32_t>(rowSize * height));
    put32(out, 0);
    put32(out, offset);
    put32(out, headerSize);
    put32(out, static_cast<std::uint32_t>(width));
    // A negative height marks rows stored from the top down. A positive one means the last row of
    // the picture comes first.
    put32(out, static_cast<std::uint32_t>(topDown ? -height : height));
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bits));
    put32(out, masks.empty() ? 0 : 3); // uncompressed, or bit fields
    // These are the five fields after compression. Only the fourth, the count of colours used, is
    // set, to the table's size. The others stay zero.
    for (int i = 0; i < 5; ++i) {
        put32(out, i == 3 ? static_cast<std::uint32_t>(table.size()) : 0);
    }
    // When masks are given they follow the 40 bytes written so far, so in the 108-byte header they
    // land in the red, green, blue and alpha mask slots in that order.
    for (const std::uint32_t mask : masks) {
        put32(out, mask);
    }
    // Zero-fills the rest of a 108-byte header. With a 40-byte header the size is already 54, so
    // nothing changes.
    out.resize(14 + headerSize, 0);
    for (const Rgb& c : table) {
        // Table entries are stored blue, green, red, then a zero byte.
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    }
    for (int i = 0; i < height; ++i) {
        // Maps the stored row order back to the picture's y, so writeRow always gets the image row
        // it is filling, in a zero-filled row that already includes its padding.
        const int y = topDown ? i : height - 1 - i;
        Bytes row(rowSize, 0);
        writeRow(row, y);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

Bytes bmp24(int width, int height, const PixelAt& pixel, bool topDown) {
    return bitmapFile(
        width, height, 24, {},
        [&](Bytes& row, int y) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = pixel(x, y);
                // Bitmap pixels are stored blue first, then green, then red.
                row[3 * x] = c.b;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.r;
            }
        },
        topDown);
}

Bytes bmp32(int width, int height, const PixelAt& pixel, bool topDown) {
    return bitmapFile(
        width, height, 32, {},
        [&](Bytes& row, int y) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = pixel(x, y);
                row[4 * x] = c.b;
                row[4 * x + 1] = c.g;
                row[4 * x + 2] = c.r;
                row[4 * x + 3] = 0x7F; // unused by an uncompressed bitmap
            }
        },
        topDown);
}

Bytes bmp32Masks(int width, int height, const PixelAt& pixel, std::uint32_t alphaMask,
                 const std::function<int(int x, int y)>& alphaAt) {
    // Always written bottom-up. With the masks below, a little-endian pixel read from the bytes b,
    // g, r, a puts red under 0x00FF0000. The fourth byte takes alphaAt's value whatever alphaMask
    // is.
    return bitmapFile(width, height, 32, {},
                      [&](Bytes& row, int y) {
                          for (int x = 0; x < width; ++x) {
                              const Rgb c = pixel(x, y);
                              row[4 * x] = c.b;
                              row[4 * x + 1] = c.g;
                              row[4 * x + 2] = c.r;
                              row[4 * x + 3] = static_cast<std::uint8_t>(alphaAt(x, y));
                          }
                      },
                      false, {0x00FF0000, 0x0000FF00, 0x000000FF, alphaMask});
}

Bytes bmpIndexed(int width, int height, int bits, const std::vector<Rgb>& table,
                 const IndexAt& index, bool topDown) {
    return bitmapFile(
        width, height, bits, table,
        [&](Bytes& row, int y) {
            // Packs indices from the high bits down. Each index must fit in bits bits, because it
            // is OR-ed in without a mask.
            for (int x = 0; x < width; ++x) {
                const int value = index(x, y);
                const int bitOffset = x * bits;
                // Gives the left shift that places this index within its byte. For example, at 4
                // bits x = 0 shifts by 4 into the high nibble and x = 1 shifts by 0, and at 1 bit
                // x = 3 shifts by 4.
                const int shift = 8 - bits - bitOffset % 8;
                row[bitOffset / 8] |= static_cast<std::uint8_t>(value << shift);
            }
        },
        topDown);
}

// With no masks the header says uncompressed 16-bit. With masks it takes the 108-byte header and
// bit-field compression, and the values are stored as they come, little-endian.
Bytes bmp16(int width, int height, const std::function<std::uint16_t(int x, int y)>& pixel,
            const std::vector<std::uint32_t>& masks, bool topDown) {
    return bitmapFile(
        width, height, 16, {},
        [&](Bytes& row, int y) {
            for (int x = 0; x < width; ++x) {
                const std::uint16_t value = pixel(x, y);
                row[2 * x] = static_cast<std::uint8_t>(value);
                row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
            }
        },
        topDown, masks);
}

Bytes bmpRle(int width, int height, int bits, const std::vector<Rgb>& table, const Bytes& codes,
             bool topDown) {
    // Builds an uncompressed file with zero rows only to get the headers and table. It then cuts
    // it back to those parts, which assumes the 40-byte header, and appends the coded data.
    Bytes out = bitmapFile(
        width, height, bits, table, [](Bytes&, int) {}, topDown);
    // The data offset already written points at this length, which is where the codes now begin.
    out.resize(14 + 40 + table.size() * 4);
    out.insert(out.end(), codes.begin(), codes.end());
    const auto setU32 = [&out](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    // Patches the file size at byte 2, the compression at byte 30 and the image size at byte 34.
    // These fields all sit in headers that bitmapFile wrote for the uncompressed layout.
    setU32(2, static_cast<std::uint32_t>(out.size()));
    setU32(30, bits == 8 ? 1 : 2); // RLE8 or RLE4
    setU32(34, static_cast<std::uint32_t>(codes.size()));
    return out;
}

Bytes rleCodes(int width, int height, int bits, const IndexAt& index, bool topDown) {
    Bytes codes;
    // RLE4 packs two indices a byte, the first in the high nibble; a run repeats the byte's pair.
    const auto packed = [bits](int first, int second) {
        return static_cast<std::uint8_t>(bits == 8 ? first : first << 4 | second);
    };
    // Each row ends with 0 0 and the whole bitmap with 0 1. Rows come out in the same stored order
    // as the uncompressed writer uses.
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? i : height - 1 - i;
        int x = 0;
        while (x < width) {
            int run = 1;
            // Measures the run of equal indices from x, capped at 255 because the count is a
            // single byte.
            while (x + run < width && run < 255 && index(x + run, y) == index(x, y)) {
                ++run;
            }
            // Indices that no run of three or more starts: an absolute run, when it is at least
            // three long (one and two are escapes of their own).
            int literal = 0;
            // Only a short run starts a literal scan, which stops at the first place three equal
            // indices begin. For the row 1 2 2 2, the scan at x = 0 stops after one index. That
            // gives a run of 1, then a run of three 2s.
            if (run < 3) {
                while (x + literal < width && literal < 255) {
                    const int at = x + literal;
                    if (at + 2 < width && index(at, y) == index(at + 1, y) &&
                        index(at, y) == index(at + 2, y)) {
                        break;
                    }
                    ++literal;
                }
            }
            // An absolute run writes 0, its pixel count, then the packed indices. In RLE4 an odd
            // count leaves the last nibble zero.
            if (literal >= 3) {
                codes.push_back(0);
                codes.push_back(static_cast<std::uint8_t>(literal));
                Bytes stored;
                for (int i = 0; i < literal; i += bits == 8 ? 1 : 2) {
                    stored.push_back(
                        packed(index(x + i, y), i + 1 < literal ? index(x + i + 1, y) : 0));
                }
                // Absolute data must fill a whole number of 16-bit words. For example, five RLE4
                // indices take three bytes, padded here to four.
                if (stored.size() % 2 != 0) {
                    stored.push_back(0);
                }
                codes.insert(codes.end(), stored.begin(), stored.end());
                x += literal;
            } else {
                // An encoded run is a count followed by the value. In RLE4 the byte holds the
                // index in both nibbles, so the run decodes to the same index throughout.
                codes.push_back(static_cast<std::uint8_t>(run));
                codes.push_back(packed(index(x, y), index(x, y)));
                x += run;
            }
        }
        codes.push_back(0);
        codes.push_back(0);
    }
    codes.push_back(0);
    codes.push_back(1);
    return codes;
}

Bytes jpeg(int width, int height, int components, const PixelAt& pixel, int quality,
           bool progressive, int restartRows) {
    // Compresses in memory. jpeg_mem_dest allocates the output buffer and reports its final size,
    // and it is copied into Bytes and released with free after the struct is destroyed.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // The colour space must be set before jpeg_set_defaults, which chooses the defaults from it.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    // Set after the defaults, which would otherwise reset it. Zero means no restart markers, and
    // any other value puts one every that many MCU rows.
    info.restart_in_rows = restartRows;
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width * components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            if (components == 1) {
                // A one-component image takes only the red channel as its grey level.
                row[x] = c.r;
            } else {
                row[3 * x] = c.r;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.b;
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

namespace {
// giflib's output callback. It appends every byte to the Bytes passed as user data and returns the
// full length, which tells giflib the write succeeded.
int appendToBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}
} // namespace

Bytes gif(int width, int height, const std::vector<Rgb>& palette,
          const std::vector<IndexAt>& frames, int transparentIndex) {
    Bytes out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, &appendToBytes, &error);
    // Marks the stream as GIF89, the version that carries the graphics control extension written
    // for transparency below.
    EGifSetGifVersion(file, true);
    std::vector<GifColorType> colours;
    for (const Rgb& c : palette) {
        colours.push_back({c.r, c.g, c.b});
    }
    // giflib builds a colour map only for a power-of-two count, so the palette should have 2, 4, 8
    // and so on entries.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifPutScreenDesc(file, width, height, 8, 0, map);
    for (const IndexAt& frame : frames) {
        // The flag byte 0x01 turns on the transparent colour. The delay bytes stay zero and the
        // last byte names the transparent index. The block applies to the frame that follows it.
        if (transparentIndex >= 0) {
            GifByteType control[] = {0x01, 0, 0, static_cast<GifByteType>(transparentIndex)};
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, sizeof control, control);
        }
        // Every frame covers the whole screen, is not interlaced and has no local colour map, so
        // it uses the global palette.
        EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
        std::vector<GifPixelType> line(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                line[x] = static_cast<GifPixelType>(frame(x, y));
            }
            EGifPutLine(file, line.data(), width);
        }
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

namespace {

// One directory entry with its DIB. colourCount goes into the entry's colour-count byte as given.
struct IconEntry {
    int width;
    int height;
    std::uint8_t colourCount;
    Bytes dib;
};

// An entry's DIB from a bitmap file: its header with the height doubled, its colour table and
// rows, then the AND mask's rows.
Bytes entryDib(const Bytes& bitmapFile, int width, int height,
               const std::function<bool(int x, int y)>& masked) {
    // Drops the 14-byte file header and keeps the info header, table and rows. Those are what an
    // icon entry holds.
    Bytes dib(bitmapFile.begin() + 14, bitmapFile.end());
    const auto doubled = static_cast<std::uint32_t>(height * 2);
    // The info header's height field, at offset 8, must count both the colour rows and the AND
    // mask rows. That is why it is doubled here, while the rows themselves stay as the bitmap file
    // had them.
    for (int i = 0; i < 4; ++i) {
        dib[8 + i] = static_cast<std::uint8_t>(doubled >> (8 * i));
    }
    // Appends the AND mask bottom-up at one bit per pixel, with rows padded like any bitmap row. A
    // set bit marks a masked pixel.
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(stride(width, 1), 0);
        for (int x = 0; x < width; ++x) {
            if (masked(x, y)) {
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        dib.insert(dib.end(), row.begin(), row.end());
    }
    return dib;
}

Bytes iconDirectory(const std::vector<IconEntry>& entries, bool cursor) {
    Bytes out;
    // The directory header holds a reserved zero, a type of 1 for an icon or 2 for a cursor, and
    // the entry count.
    put16(out, 0);
    put16(out, cursor ? 2 : 1);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    // Image data starts after the 6-byte header and 16 bytes per entry. For example, with two
    // entries the first DIB is at 38 and the second follows it directly.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const IconEntry& entry : entries) {
        // Width and height are single bytes, so anything above 255 keeps only its low byte.
        out.push_back(static_cast<std::uint8_t>(entry.width));
        out.push_back(static_cast<std::uint8_t>(entry.height));
        out.push_back(entry.colourCount);
        out.push_back(0);
        put16(out, cursor ? 3 : 1);  // planes, or the hot spot's x
        put16(out, cursor ? 4 : 24); // bit count, or the hot spot's y
        put32(out, static_cast<std::uint32_t>(entry.dib.size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(entry.dib.size());
    }
    for (const IconEntry& entry : entries) {
        out.insert(out.end(), entry.dib.begin(), entry.dib.end());
    }
    return out;
}

} // namespace

// Each image is drawn through bmp24, then given an AND mask from its masked function. The
// directory stores the entries in the given order.
Bytes iconFile(const std::vector<IconImage>& images, bool cursor) {
    std::vector<IconEntry> entries;
    for (const IconImage& image : images) {
        entries.push_back({image.width, image.height, image.colourCount,
                           entryDib(bmp24(image.width, image.height, image.pixel), image.width,
                                    image.height, image.masked)});
    }
    return iconDirectory(entries, cursor);
}

Bytes iconFromBitmap(const Bytes& bitmapFile, int width, int height,
                     const std::function<bool(int x, int y)>& masked) {
    // Wraps one DIB made from a caller's bitmap file in an icon directory, with a colour count of
    // zero.
    return iconDirectory({{width, height, 0, entryDib(bitmapFile, width, height, masked)}}, false);
}

Bytes iconEntryBitmap(const Bytes& bitmapFile, int width, int height,
                      const std::function<bool(int x, int y)>& masked) {
    return entryDib(bitmapFile, width, height, masked);
}

Bytes iconOfEntries(const std::vector<IconEntryBytes>& entries, bool cursor) {
    std::vector<IconEntry> stored;
    for (const IconEntryBytes& entry : entries) {
        // The caller's bytes are stored as they are, with no check that they form a DIB, so tests
        // can place any data in an entry.
        stored.push_back({entry.width, entry.height, 0, entry.bytes});
    }
    return iconDirectory(stored, cursor);
}

namespace {
Bytes pcxHeader(int width, int height, int bits, int version) {
    Bytes out(128, 0);
    // The header holds a maker byte of 0x0A, the version, encoding 1 for run-length and the bits
    // per pixel. It sets the window from (0, 0) to (width - 1, height - 1), little-endian, and one
    // plane.
    out[0] = 0x0A;
    out[1] = static_cast<std::uint8_t>(version);
    out[2] = 1;
    out[3] = static_cast<std::uint8_t>(bits);
    out[8] = static_cast<std::uint8_t>(width - 1);
    out[9] = static_cast<std::uint8_t>((width - 1) >> 8);
    out[10] = static_cast<std::uint8_t>(height - 1);
    out[11] = static_cast<std::uint8_t>((height - 1) >> 8);
    out[65] = 1;
    // Bytes per line must be even. At 8 bits the width is rounded up to even, so 5 gives 6. At 1
    // bit it rounds up to whole 16-bit words, so 20 pixels give 4 bytes.
    const int bytesPerLine = bits == 8 ? (width + 1) / 2 * 2 : (width + 15) / 16 * 2;
    out[66] = static_cast<std::uint8_t>(bytesPerLine);
    out[67] = static_cast<std::uint8_t>(bytesPerLine >> 8);
    return out;
}

// Codes one line as runs, so the repeat path is exercised; with plainSingles a lone byte below
// 0xC0 stands for itself, as most writers store it.
void appendRuns(Bytes& out, const Bytes& line, bool plainSingles = false) {
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t run = 1;
        // A count lives in the low six bits of 0xC0 | run, so runs stop at 63.
        while (i + run < line.size() && line[i + run] == line[i] && run < 63) {
            ++run;
        }
        // A byte of 0xC0 or more must always follow a count byte, since a decoder would read it as
        // a count on its own.
        if (!plainSingles || run > 1 || line[i] >= 0xC0) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        }
        out.push_back(line[i]);
        i += run;
    }
}
} // namespace

Bytes pcx8(int width, int height, const std::vector<Rgb>& palette, const IndexAt& index,
           bool plainSingles) {
    Bytes out = pcxHeader(width, height, 8, 5);
    // Reads back the bytes per line that pcxHeader computed, so the lines match the header. Bytes
    // past the width stay zero.
    const std::size_t bytesPerLine = out[66] | out[67] << 8;
    for (int y = 0; y < height; ++y) {
        Bytes line(bytesPerLine, 0);
        for (int x = 0; x < width; ++x) {
            line[x] = static_cast<std::uint8_t>(index(x, y));
        }
        appendRuns(out, line, plainSingles);
    }
    // The marker byte 12 introduces the 256-entry RGB palette at the end. Entries past the given
    // palette are black.
    out.push_back(12);
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgb c = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    return out;
}

Bytes pcx1(int width, int height, const std::function<bool(int x, int y)>& white) {
    // A version 3, 1-bit file with no palette after the data. A set bit is a white pixel, packed
    // from the high bit down.
    Bytes out = pcxHeader(width, height, 1, 3);
    const std::size_t bytesPerLine = out[66] | out[67] << 8;
    for (int y = 0; y < height; ++y) {
        Bytes line(bytesPerLine, 0);
        for (int x = 0; x < width; ++x) {
            if (white(x, y)) {
                line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        appendRuns(out, line);
    }
    return out;
}

Bytes pcx24(int width, int height, const PixelAt& pixel, bool plainSingles) {
    Bytes out = pcxHeader(width, height, 8, 5);
    // Three planes of 8 bits. Each scan line holds a full red line, then green, then blue, each
    // bytesPerLine long, and all three are coded in one call.
    out[65] = 3;
    const std::size_t bytesPerLine = out[66] | out[67] << 8;
    for (int y = 0; y < height; ++y) {
        Bytes line(3 * bytesPerLine, 0);
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            line[x] = c.r;
            line[bytesPerLine + x] = c.g;
            line[2 * bytesPerLine + x] = c.b;
        }
        appendRuns(out, line, plainSingles);
    }
    return out;
}

namespace {
// libpng's write callback. It appends to the Bytes that png_set_write_fn registered as the I/O
// pointer.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes png(int width, int height, int colourType, int bitDepth, const std::vector<Rgb>& palette,
          const std::function<void(Bytes& row, int y)>& writeRow, std::size_t rowBytes) {
    Bytes out;
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(write);
    // There is no flush callback, because the output is only a growing vector.
    png_set_write_fn(write, &out, &appendPng, nullptr);
    png_set_IHDR(write, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    for (const Rgb& c : palette) {
        entries.push_back({c.r, c.g, c.b});
    }
    // PLTE is written only when a palette is given, which is what the palette colour type needs.
    if (!entries.empty()) {
        png_set_PLTE(write, info, entries.data(), static_cast<int>(entries.size()));
    }
    png_write_info(write, info);
    for (int y = 0; y < height; ++y) {
        // rowBytes must match the colour type, depth and width. Each row starts zeroed, so a
        // writer that does nothing leaves every sample at 0.
        Bytes row(rowBytes, 0);
        writeRow(row, y);
        png_write_row(write, row.data());
    }
    png_write_end(write, info);
    png_destroy_write_struct(&write, &info);
    return out;
}
} // namespace

Bytes pngRgba(int width, int height, const PixelAt& pixel,
              const std::function<int(int x, int y)>& alphaAt) {
    return png(
        width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, {},
        [&](Bytes& row, int y) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = pixel(x, y);
                // Each pixel takes four bytes, red, green, blue and alpha, with alpha taken from
                // alphaAt.
                row[4 * x] = c.r;
                row[4 * x + 1] = c.g;
                row[4 * x + 2] = c.b;
                row[4 * x + 3] = static_cast<std::uint8_t>(alphaAt(x, y));
            }
        },
        static_cast<std::size_t>(width) * 4);
}

Bytes pngRgb(int width, int height, const PixelAt& pixel) {
    return png(
        width, height, PNG_COLOR_TYPE_RGB, 8, {},
        [&](Bytes& row, int y) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = pixel(x, y);
                row[3 * x] = c.r;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.b;
            }
        },
        static_cast<std::size_t>(width) * 3);
}

// A 16-bit grey image whose rows are all left zero, so only its size and depth vary between calls.
Bytes pngGrey16(int width, int height) {
    return png(
        width, height, PNG_COLOR_TYPE_GRAY, 16, {}, [](Bytes&, int) {},
        static_cast<std::size_t>(width) * 2);
}

Bytes pngPalette(int width, int height, const std::vector<Rgb>& palette, const IndexAt& index) {
    return png(
        width, height, PNG_COLOR_TYPE_PALETTE, 8, palette,
        [&](Bytes& row, int y) {
            for (int x = 0; x < width; ++x) {
                // One byte per index at 8-bit depth, so indices above 255 keep only their low
                // byte.
                row[x] = static_cast<std::uint8_t>(index(x, y));
            }
        },
        static_cast<std::size_t>(width));
}

bool writeTiff(const char* path, int width, int height, const PixelAt& pixel, bool separatePlanes,
               int orientation) {
    // libtiff writes straight to a file at path. The only failure reported is a file that cannot
    // be opened.
    TIFF* tiff = TIFFOpen(path, "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    // The orientation tag is written only when it differs from top-left, so the default case has
    // no tag at all.
    if (orientation != ORIENTATION_TOPLEFT) {
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(orientation));
    }
    const int planes = separatePlanes ? 3 : 1;
    const int samplesPerRow = separatePlanes ? 1 : 3;
    Bytes row(static_cast<std::size_t>(width) * samplesPerRow);
    // With separate planes every row of red is written, then all of green, then all of blue. pixel
    // is called again on each pass, three times per pixel in all. With contiguous samples there is
    // one pass and the plane argument is 0.
    for (int plane = 0; plane < planes; ++plane) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = pixel(x, y);
                const std::uint8_t channels[] = {c.r, c.g, c.b};
                for (int i = 0; i < samplesPerRow; ++i) {
                    // In a separate-plane pass each row holds only this plane's channel. For
                    // example, plane 1 fills the row with greens.
                    row[samplesPerRow * x + i] = channels[separatePlanes ? plane : i];
                }
            }
            TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y),
                              static_cast<std::uint16_t>(plane));
        }
    }
    TIFFClose(tiff);
    return true;
}

// Unlike put16 and put32, these overwrite bytes in place, so the buffer must already reach at + 1
// or at + 3.
static void putU16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
static void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    putU16(bytes, at, value & 0xFFFF);
    putU16(bytes, at + 2, value >> 16);
}

// Lays the file out with its only directory first and the pixel data last, so offsets are fixed
// before any pixel is stored. The buffer starts all zero.
Bytes tiffDirectoryFirst(int width, int height, int rowsPerStrip, const PixelAt& pixel) {
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    constexpr std::size_t kDirectory = 8;
    constexpr int kEntries = 10;
    // The directory at 8 takes a 2-byte count, ten 12-byte entries and a 4-byte next-directory
    // offset, which stays zero, so it ends at 134. The three 8-bit sample sizes follow it.
    const std::size_t bits = kDirectory + 2 + 12 * kEntries + 4;
    const std::size_t offsets = bits + 6;
    const std::size_t counts = offsets + 4 * static_cast<std::size_t>(strips);
    // For example, width 2, height 3 and three rows per strip give one strip with pixels at 148.
    // With two rows per strip there are two strips, offsets at 140, counts at 148 and pixels at
    // 156.
    const std::size_t pixels = counts + 4 * static_cast<std::size_t>(strips);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    Bytes tiff(pixels + rowBytes * static_cast<std::size_t>(height));
    tiff[0] = 'I';
    tiff[1] = 'I';
    putU16(tiff, 2, 42);
    putU32(tiff, 4, kDirectory);
    putU16(tiff, kDirectory, kEntries);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    constexpr std::uint16_t kShort = 3, kLong = 4;
    const auto stripCount = static_cast<std::uint32_t>(strips);
    // Entries must stay in ascending tag order. A count of one fits in the entry itself, so with a
    // single strip its offset and byte count are stored directly, and otherwise the entries point
    // at the arrays.
    const Entry entries[kEntries] = {
        {256, kLong, 1, static_cast<std::uint32_t>(width)},
        {257, kLong, 1, static_cast<std::uint32_t>(height)},
        {258, kShort, 3, static_cast<std::uint32_t>(bits)},
        {259, kShort, 1, 1}, // no compression
        {262, kShort, 1, 2}, // RGB
        {273, kLong, stripCount, static_cast<std::uint32_t>(strips == 1 ? pixels : offsets)},
        {277, kShort, 1, 3},
        {278, kLong, 1, static_cast<std::uint32_t>(rowsPerStrip)},
        {279, kLong, stripCount,
         static_cast<std::uint32_t>(strips == 1 ? rowBytes * height : counts)},
        {284, kShort, 1, 1}, // samples pixel by pixel
    };
    for (int i = 0; i < kEntries; ++i) {
        const std::size_t at = kDirectory + 2 + 12 * static_cast<std::size_t>(i);
        putU16(tiff, at, entries[i].tag);
        putU16(tiff, at + 2, entries[i].type);
        putU32(tiff, at + 4, entries[i].count);
        putU32(tiff, at + 8, entries[i].value);
    }
    for (int i = 0; i < 3; ++i) {
        putU16(tiff, bits + 2 * static_cast<std::size_t>(i), 8);
    }
    for (int strip = 0; strip < strips; ++strip) {
        // Every strip but the last is full, so only the last has fewer rows. In the two-row
        // example, strip 0 sits at 156 with 12 bytes and strip 1 at 168 with 6.
        const int rows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
        const std::size_t at = static_cast<std::size_t>(strip);
        putU32(tiff, offsets + 4 * at,
               static_cast<std::uint32_t>(pixels + rowBytes * rowsPerStrip * at));
        putU32(tiff, counts + 4 * at, static_cast<std::uint32_t>(rowBytes * rows));
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb colour = pixel(x, y);
            const std::size_t at = pixels + rowBytes * y + 3 * static_cast<std::size_t>(x);
            tiff[at] = colour.r;
            tiff[at + 1] = colour.g;
            tiff[at + 2] = colour.b;
        }
    }
    return tiff;
}

} // namespace kelmora::testing

namespace kelmora::testing {

Bytes netpbmWithHeader(int channels, bool plain, const std::string& header, int width, int height,
                       int maxval, const SampleAt& sample) {
    // Three channels give colour and any other count gives grey. The plain forms take 3 and 2, the
    // binary ones 6 and 5.
    const char magic = channels == 3 ? (plain ? '3' : '6') : (plain ? '2' : '5');
    // The header text follows the magic exactly as given, so tests can put in comments or unusual
    // spacing.
    const std::string head = std::string{'P', magic} + header;
    Bytes out(head.begin(), head.end());
    for (int y = 0; y < height; ++y) {
        std::string line;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int value = sample(x, y, c);
                if (plain) {
                    // Plain samples are decimal. Every sample of each ninth pixel is followed by a
                    // line break, which keeps lines short.
                    line += std::to_string(value) + (x % 9 == 8 ? "\n" : " ");
                } else if (maxval > 255) {
                    out.push_back(static_cast<std::uint8_t>(value >> 8));
                    out.push_back(static_cast<std::uint8_t>(value));
                } else {
                    out.push_back(static_cast<std::uint8_t>(value));
                }
            }
        }
        if (plain) {
            line += '\n';
            out.insert(out.end(), line.begin(), line.end());
        }
    }
    return out;
}

Bytes netpbm(int width, int height, int channels, int maxval, bool plain, const SampleAt& sample) {
    return netpbmWithHeader(channels, plain,
                            "\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                                std::to_string(maxval) + "\n",
                            width, height, maxval, sample);
}

Bytes pbm(int width, int height, bool plain, const std::function<bool(int x, int y)>& black) {
    // The header always carries a comment line, so decoders must skip comments between the magic
    // and the size.
    const std::string head = std::string(plain ? "P1" : "P4") + "\n# a bitmap\n" +
                             std::to_string(width) + " " + std::to_string(height) + "\n";
    Bytes out(head.begin(), head.end());
    for (int y = 0; y < height; ++y) {
        Bytes row((static_cast<std::size_t>(width) + 7) / 8, 0);
        for (int x = 0; x < width; ++x) {
            if (plain) {
                // Plain PBM needs nothing between its pixels: every other one is left bare.
                out.push_back(black(x, y) ? '1' : '0');
                if (x % 2 == 1) {
                    out.push_back(' ');
                }
            } else if (black(x, y)) {
                // Raw PBM packs a row from the high bit down and pads it to a whole byte. A set
                // bit is black.
                row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        if (plain) {
            out.push_back('\n');
        } else {
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

namespace {

// The header, the ID field and the map; then `pixels` (each `size` bytes, in stored order), as
// they are or run-length coded.
Bytes targaFile(int width, int height, int type, int bits, int alphaBits, bool topDown,
                const std::vector<Rgb>& map, const Bytes& pixels, std::size_t size,
                bool runLength) {
    const std::string id = "made in a test";
    // The 18-byte header holds the ID length, whether there is a map, the image type plus 8 when
    // run-length coded, the map's start, length and 24-bit entry size, a zero origin, and the size
    // and depth.
    Bytes out{static_cast<std::uint8_t>(id.size()), static_cast<std::uint8_t>(map.empty() ? 0 : 1),
              static_cast<std::uint8_t>(type + (runLength ? 8 : 0))};
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(map.size()));
    out.push_back(map.empty() ? 0 : 24);
    put32(out, 0);
    put16(out, static_cast<std::uint32_t>(width));
    put16(out, static_cast<std::uint32_t>(height));
    out.push_back(static_cast<std::uint8_t>(bits));
    // The descriptor byte holds the count of alpha bits, plus 0x20 when rows are stored from the
    // top.
    out.push_back(static_cast<std::uint8_t>(alphaBits | (topDown ? 0x20 : 0)));
    out.insert(out.end(), id.begin(), id.end());
    for (const Rgb& entry : map) {
        out.insert(out.end(), {entry.b, entry.g, entry.r});
    }
    if (!runLength) {
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
    // Packets may run on across row ends, since pixels are numbered over the whole image.
    const std::size_t count = pixels.size() / size;
    const auto same = [&](std::size_t a, std::size_t b) {
        return std::equal(pixels.begin() + static_cast<long>(a * size),
                          pixels.begin() + static_cast<long>((a + 1) * size),
                          pixels.begin() + static_cast<long>(b * size));
    };
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) {
            ++run;
        }
        if (run > 1) {
            // A run packet covers up to 128 equal pixels. Its header is 0x80 | (count - 1),
            // followed by a single pixel.
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + static_cast<long>(i * size),
                       pixels.begin() + static_cast<long>((i + 1) * size));
            i += run;
            continue;
        }
        // Pixels unlike their next, up to the start of the next run.
        std::size_t plain = 1;
        // A raw packet grows while each next pixel differs from the one after it, and stops before
        // a pair that could start a run. For A B C C it takes A and B, then C C becomes a run
        // packet.
        while (i + plain < count && plain < 128 &&
               (i + plain + 1 >= count || !same(i + plain, i + plain + 1))) {
            ++plain;
        }
        out.push_back(static_cast<std::uint8_t>(plain - 1));
        out.insert(out.end(), pixels.begin() + static_cast<long>(i * size),
                   pixels.begin() + static_cast<long>((i + plain) * size));
        i += plain;
    }
    return out;
}

// The stored order of rows: from the top, or from the bottom.
int storedRow(int row, int height, bool topDown) {
    // The mapping is its own inverse, so it turns a stored row into an image row and back.
    return topDown ? row : height - 1 - row;
}

} // namespace

Bytes targa(int width, int height, int bits, const PixelAt& pixel, bool runLength, bool topDown) {
    Bytes pixels;
    for (int row = 0; row < height; ++row) {
        const int y = storedRow(row, height, topDown);
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            // At 8 bits the image is grey (type 3), taken from the red channel. At 15 or 16 bits
            // each pixel packs 5 bits of red, green and blue, little-endian, and 16 bits also sets
            // the top bit as the alpha bit.
            if (bits == 8) {
                pixels.push_back(c.r);
            } else if (bits <= 16) {
                put16(pixels, static_cast<std::uint32_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 |
                                                         c.b >> 3 | (bits == 16 ? 0x8000 : 0)));
            } else {
                pixels.insert(pixels.end(), {c.b, c.g, c.r});
                if (bits == 32) {
                    // At 32 bits alpha falls by 3 per column, so it differs across a row.
                    pixels.push_back(static_cast<std::uint8_t>(255 - 3 * x));
                }
            }
        }
    }
    const int alphaBits = bits == 32 ? 8 : bits == 16 ? 1 : 0;
    // Bytes per pixel round the depth up, so 15 bits take 2, the same as 16.
    return targaFile(width, height, bits == 8 ? 3 : 2, bits, alphaBits, topDown, {}, pixels,
                     (static_cast<std::size_t>(bits) + 7) / 8, runLength);
}

Bytes targaMapped(int width, int height, const std::vector<Rgb>& map, const IndexAt& index,
                  bool runLength, bool topDown) {
    Bytes pixels;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(index(x, storedRow(row, height, topDown))));
        }
    }
    // A mapped image (type 1) with one 8-bit index per pixel and a 24-bit map. The indices use the
    // same stored row order as the direct form.
    return targaFile(width, height, 1, 8, 0, topDown, map, pixels, 1, runLength);
}

} // namespace kelmora::testing
