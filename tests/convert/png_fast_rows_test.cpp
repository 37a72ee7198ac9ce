// SPDX-License-Identifier: MIT
// Plain PNGs inflated by ISA-L against libpng, which stays the reference: the same result and the
// same JPEG for whole files, damaged image data of every kind that matters (a chunk's CRC, the
// zlib header, the deflate data, the checksum, data short or extra, a chunk between the image
// data) and the peer corpus's PNGs whole and cut short; and the fast way is the one taken.
#include "convert/readers/reader_table.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/memory_conversion.h"
#include "tests/support/peer_corpus.h"
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <vector>
#include <zlib.h>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Result;
using testing::Rgb;

// Gives each pixel a colour that changes with both x and y and differs between the three channels,
// so a row or a channel decoded out of place changes the JPEG that is compared.
Rgb photo(int x, int y) {
    return {static_cast<std::uint8_t>(x * 3 + (x * y >> 5)), static_cast<std::uint8_t>(y * 2 + x),
            static_cast<std::uint8_t>((x ^ y) * 5)};
}

// One chunk as chunksOf reads it: its four-letter type and its data. The CRC is not kept, since
// pngOf works it out again.
struct Chunk {
    std::string type;
    Bytes data;
};

// Reads four bytes as one unsigned number, most significant first, the order PNG stores chunk
// lengths in. The caller must have the four bytes in range.
std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Walks the chunks after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, its
// data and a 4-byte CRC, hence the step of 12 plus the length. The walk stops once fewer than 12
// bytes are left, so a tail too short to be a chunk is dropped.
std::vector<Chunk> chunksOf(const Bytes& png) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian32(&png[at]);
        chunks.push_back({std::string(png.begin() + static_cast<long>(at) + 4,
                                      png.begin() + static_cast<long>(at) + 8),
                          Bytes(png.begin() + static_cast<long>(at) + 8,
                                png.begin() + static_cast<long>(at + 8 + length))});
        at += 12 + std::size_t{length};
    }
    return chunks;
}

// Appends the value most significant byte first, the inverse of bigEndian32; pngOf writes lengths
// and CRCs with it.
void putBigEndian32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The chunks written again, each with a right CRC unless `keepBadCrc` names its index.
Bytes pngOf(const std::vector<Chunk>& chunks, int badCrcAt = -1) {
    // The PNG signature, the 8 bytes that chunksOf skips.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        putBigEndian32(png, static_cast<std::uint32_t>(chunks[i].data.size()));
        Bytes typed(chunks[i].type.begin(), chunks[i].type.end());
        typed.insert(typed.end(), chunks[i].data.begin(), chunks[i].data.end());
        png.insert(png.end(), typed.begin(), typed.end());
        // zlib's crc32 runs over the type and the data but not the length, which is why both are
        // joined in `typed` first.
        std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<unsigned>(typed.size())));
        // Flipping the lowest bit spoils only the CRC of the chunk at badCrcAt. With the default
        // of -1 no index matches, and every CRC comes out right.
        if (static_cast<int>(i) == badCrcAt) {
            crc ^= 1;
        }
        putBigEndian32(png, crc);
    }
    return png;
}

// The indices of the image data chunks.
std::vector<int> dataChunks(const std::vector<Chunk>& chunks) {
    std::vector<int> found;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].type == "IDAT") {
            found.push_back(static_cast<int>(i));
        }
    }
    return found;
}

// A plain picture whose image data is split into chunks of at most `piece` bytes.
std::vector<Chunk> plainChunks(int width, int height, std::size_t piece) {
    // Starts from a whole RGB picture from the fixtures and gathers all its image data into one
    // stream before cutting it up again.
    std::vector<Chunk> chunks = chunksOf(testing::pngRgb(width, height, photo));
    Bytes data;
    std::vector<Chunk> out;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            data.insert(data.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    // The pieces take the place of the first data chunk. Later data chunks find `data` already
    // empty and add nothing, while every other chunk keeps its place.
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            if (!data.empty()) {
                for (std::size_t at = 0; at < data.size(); at += piece) {
                    // A short last piece joins the one before it: every chunk holds the
                    // checksum's 4 bytes or more.
                    const std::size_t end = data.size() - at < 2 * piece ? data.size() : at + piece;
                    out.push_back({"IDAT", Bytes(data.begin() + static_cast<long>(at),
                                                 data.begin() + static_cast<long>(end))});
                    // Together with the loop's `at += piece`, this moves on to `end`. For 200
                    // bytes in pieces of 61, the chunks run 0 to 61 and 61 to 122. Then 78 bytes
                    // are left, fewer than 122, so the last chunk runs 122 to 200 and the loop
                    // ends at 200.
                    at = end - piece;
                }
                data.clear();
            }
        } else {
            out.push_back(chunk);
        }
    }
    return out;
}

// Converts the bytes in memory with only the given reader, decoding on its own thread, so the two
// PNG readers are compared under the same conditions.
testing::Conversion through(const Bytes& png, convert::Accept accept) {
    return testing::convertInMemory(png, [accept](convert::SourceFile& source) {
        return convert::acceptWith(convert::readerOf(accept, convert::Decoding::OnOwnThread),
                                   source);
    });
}

// Both the result and the JPEG's bytes must match libpng's; `name` marks which case or file
// differs.
void expectLibpngsOutcome(const Bytes& png, const std::string& name) {
    const testing::Conversion libpng = through(png, &convert::acceptPng);
    const testing::Conversion fast = through(png, &convert::acceptFastPng);
    EXPECT_EQ(fast.result, libpng.result) << name;
    EXPECT_TRUE(fast.jpeg == libpng.jpeg) << name;
}

TEST(FastPng, TakesPlainPicturesItselfAndLeavesTheRestToLibpng) {
    // The dynamic type of the object the fast reader hands back, or void where it takes nothing.
    // The palette picture's type stands for the reader that libpng's path gives.
    const auto kindOf = [](const Bytes& png) -> const std::type_info& {
        std::FILE* file = fmemopen(const_cast<std::uint8_t*>(png.data()), png.size(), "rb");
        convert::SourceFile source{file, png.size(), {}};
        convert::Accepted accepted = convert::acceptFastPng(source);
        const std::type_info& kind = accepted ? typeid(**accepted) : typeid(void);
        // The accepted reader is released before its in-memory file is closed, the same order
        // answerOf keeps.
        accepted = imaging::notThisFormat("");
        std::fclose(file);
        return kind;
    };
    const std::vector<Rgb> colours = {{1, 2, 3}, {200, 100, 50}};
    const std::type_info& libpngKind =
        kindOf(testing::pngPalette(40, 30, colours, [](int x, int) { return x % 2; }));
    // A plain RGB picture must come back as another type than the palette one, so the fast reader
    // decodes it itself. One with alpha must come back as the palette one's type.
    EXPECT_NE(kindOf(testing::pngRgb(40, 30, photo)), libpngKind);
    EXPECT_EQ(kindOf(testing::pngRgba(40, 30, photo, [](int x, int) { return x; })), libpngKind);
}

TEST(FastPng, GivesLibpngsResultForDamagedImageData) {
    struct Case {
        const char* name;
        std::function<Bytes(std::vector<Chunk>)> damage;
    };
    // Changes one byte of the chosen data chunk, using its last byte where `at` lies past the end.
    // With a negative badCrc, that chunk's CRC is worked out again over the changed data, so only
    // the deflate stream is damaged; otherwise the CRC is spoilt as well.
    const auto flipInData = [](std::vector<Chunk> chunks, int which, std::size_t at, int badCrc) {
        Chunk& chunk = chunks[dataChunks(chunks)[which]];
        chunk.data[std::min(at, chunk.data.size() - 1)] ^= 0x55;
        return pngOf(chunks, badCrc < 0 ? -1 : dataChunks(chunks)[which]);
    };
    const Case cases[] = {
        {"whole", [](std::vector<Chunk> c) { return pngOf(c); }},
        {"only the third data chunk's CRC wrong",
         [](std::vector<Chunk> c) { return pngOf(c, dataChunks(c)[2]); }},
        {"a bad CRC in the third data chunk",
         [&](std::vector<Chunk> c) { return flipInData(c, 2, 100, 1); }},
        {"a bad CRC in the last data chunk",
         [&](std::vector<Chunk> c) {
             // The index of the last data chunk, whose fourth byte gets changed.
             return flipInData(c, -1 + static_cast<int>(dataChunks(c).size()), 3, 1);
         }},
        {"deflate data changed, CRC right",
         [&](std::vector<Chunk> c) { return flipInData(c, 3, 500, -1); }},
        {"the zlib header changed", [&](std::vector<Chunk> c) { return flipInData(c, 0, 1, -1); }},
        {"a preset dictionary asked for",
         [](std::vector<Chunk> c) {
             Bytes& data = c[dataChunks(c)[0]].data;
             data[1] = static_cast<std::uint8_t>(data[1] | 0x20);
             // Sets the preset dictionary flag in the second byte, then lowers that byte by the
             // remainder. The two header bytes, read as one big-endian number, are then again a
             // multiple of 31, as zlib's header check asks.
             data[1] = static_cast<std::uint8_t>(data[1] - (data[0] * 256 + data[1]) % 31);
             return pngOf(c);
         }},
        {"the checksum changed",
         [](std::vector<Chunk> c) {
             Chunk& last = c[dataChunks(c).back()];
             // The last data chunk ends with the Adler-32 checksum, since plainChunks keeps at
             // least 4 bytes in every chunk; this changes the checksum's last byte.
             last.data.back() ^= 1;
             return pngOf(c);
         }},
        {"the checksum missing",
         [](std::vector<Chunk> c) {
             Chunk& last = c[dataChunks(c).back()];
             // Drops exactly those four checksum bytes and leaves the deflate data whole.
             last.data.resize(last.data.size() - 4);
             return pngOf(c);
         }},
        {"the last data chunk missing",
         [](std::vector<Chunk> c) {
             // With the stream's last chunk erased, the data stops before the stream ends.
             c.erase(c.begin() + dataChunks(c).back());
             return pngOf(c);
         }},
        {"extra bytes after the stream",
         [](std::vector<Chunk> c) {
             Chunk& last = c[dataChunks(c).back()];
             last.data.insert(last.data.end(), {1, 2, 3});
             return pngOf(c);
         }},
        {"an extra data chunk after the stream",
         [](std::vector<Chunk> c) {
             // A short data chunk placed just after the one that ends the stream, with a right
             // CRC.
             c.insert(c.begin() + dataChunks(c).back() + 1, Chunk{"IDAT", {9, 9, 9, 9}});
             return pngOf(c);
         }},
        {"an empty data chunk among them",
         [](std::vector<Chunk> c) {
             // Goes before the third data chunk, with a right CRC over no data.
             c.insert(c.begin() + dataChunks(c)[2], Chunk{"IDAT", {}});
             return pngOf(c);
         }},
        {"a text chunk between data chunks",
         [](std::vector<Chunk> c) {
             c.insert(c.begin() + dataChunks(c)[2], Chunk{"tEXt", {'a', 0, 'b'}});
             return pngOf(c);
         }},
        {"cut inside the fourth data chunk",
         [](std::vector<Chunk> c) {
             Bytes png = pngOf(c);
             std::size_t at = 8;
             // Adds up the chunks through the fourth data chunk, so `at` ends just past that
             // chunk's CRC. Cutting 40 bytes then drops the CRC and the last 36 bytes of a data
             // part that holds at least 61.
             for (int i = 0; i <= dataChunks(c)[3]; ++i) {
                 at += 12 + c[static_cast<std::size_t>(i)].data.size();
             }
             png.resize(at - 40);
             return png;
         }},
    };
    for (const bool grey : {false, true}) {
        // With pieces of 61, each data chunk holds at most 121 bytes, so flipInData's offset of
        // 500 always lands on a chunk's last byte.
        std::vector<Chunk> chunks = plainChunks(123, 77, 61);
        // The cases index the fourth data chunk and insert around the third, so there must be
        // enough chunks for both.
        ASSERT_GE(dataChunks(chunks).size(), 6u);
        if (grey) {
            // The same data read as grey is a wider, shorter picture's worth: IHDR says grey,
            // 3 x 123 wide.
            Bytes& header = chunks[0].data;
            // IHDR keeps the width in bytes 0 to 3, most significant first. 369 is 0x171, so byte
            // 2 becomes 1 and byte 3 becomes 0x71; bytes 0 and 1 are already 0 for 123.
            header[3] = 123 * 3 & 0xFF;
            header[2] = (123 * 3) >> 8;
            // Colour type 0 is grey at the same bit depth, so each row is still 369 bytes after
            // its filter byte and the same image data fits it.
            header[9] = 0;
        }
        for (const Case& c : cases) {
            expectLibpngsOutcome(c.damage(chunks), std::string(c.name) + (grey ? ", grey" : ""));
        }
    }
}

TEST(FastPng, GivesLibpngsResultOverTheCorpusWholeAndCutShort) {
    if (!testing::peerCorpusPresent()) {
        GTEST_SKIP() << "no peer corpus at " << testing::kPeerCorpus;
    }
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(testing::kPeerCorpus / "png")) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const Bytes png = testing::contentOf(entry.path());
        const std::string name = fs::relative(entry.path(), testing::kPeerCorpus).string();
        expectLibpngsOutcome(png, name);
        // Cuts at one half, seven eighths and one byte short: a 1000-byte file is tried at 500,
        // 875 and 999.
        for (const std::size_t keep : {png.size() / 2, png.size() * 7 / 8, png.size() - 1}) {
            // Only cuts that keep more than the 8-byte signature are tried.
            if (keep > 8) {
                expectLibpngsOutcome({png.begin(), png.begin() + static_cast<long>(keep)},
                                     name + " cut at " + std::to_string(keep));
            }
        }
        ++files;
    }
    // At least 100 files must have been read, so a corpus folder emptied of PNGs does not pass
    // unnoticed.
    EXPECT_GE(files, 100);
}

TEST(FastPng, ReadsAFileOnDiskAsLibpngDoes) {
    testing::TemporaryFolder folder;
    // A larger picture with its image data in pieces of up to 8192 bytes, written to a real file
    // so that both readers read it from disk.
    const Bytes png = pngOf(plainChunks(301, 203, 8192));
    const std::string path = folder.put("plain.png", png);
    const auto fromDisk = [&](convert::Accept accept) {
        return testing::convertFromDisk(path, [accept](convert::SourceFile& source) {
            return convert::acceptWith(convert::readerOf(accept, convert::Decoding::OnOwnThread),
                                       source);
        });
    };
    const testing::Conversion libpng = fromDisk(&convert::acceptPng);
    const testing::Conversion fast = fromDisk(&convert::acceptFastPng);
    // libpng must convert the file first, or equal JPEGs would prove nothing.
    ASSERT_EQ(libpng.result, Result::Converted);
    EXPECT_EQ(fast.result, Result::Converted);
    EXPECT_TRUE(fast.jpeg == libpng.jpeg);
}

} // namespace
} // namespace kelmora
