// SPDX-License-Identifier: MIT
#include "convert/encoder/coefficient_encoder.h"

#include "convert/encoder/block_store.h"
#include "convert/encoder/coefficient_writer.h"
#include "convert/encoder/huffman_counts.h"
#include "convert/encoder/scan_coder.h"
#include "convert/readers/source_file.h"
#include "imaging/jpeg_glue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

// After jpeglib.h: the entropy encoder's interface, whose step for each MCU is replaced here.
#include <jerror.h>
extern "C" {
#include <jpegint.h>
}

namespace kelmora::convert {
namespace {

// jpegint.h is libjpeg's inside, not its interface: only the versions whose entropy encoder this
// file was checked against take this path; any other library writes with its own two passes.
#if defined(LIBJPEG_TURBO_VERSION_NUMBER) && LIBJPEG_TURBO_VERSION_NUMBER >= 2000000 &&            \
    LIBJPEG_TURBO_VERSION_NUMBER < 4000000
constexpr bool kKnownEntropyEncoder = true;
static_assert(offsetof(jpeg_entropy_encoder, start_pass) == 0 &&
                  offsetof(jpeg_entropy_encoder, encode_mcu) == sizeof(void*) &&
                  offsetof(jpeg_entropy_encoder, finish_pass) == 2 * sizeof(void*) &&
                  sizeof(jpeg_entropy_encoder) == 3 * sizeof(void*),
              "libjpeg's entropy encoder is laid out as this file expects");
#else
constexpr bool kKnownEntropyEncoder = false;
#endif

// A part of the picture, rows [firstRow, firstRow + rows), that starts at an MCU row: the
// symbols of its blocks, each component's DC prediction starting at 0 as at a picture's top, and
// the blocks themselves where they are to be written.
struct Part {
    RowSource* source = nullptr;
    int firstRow = 0;
    int rows = 0;
    bool keepBlocks = false;
    BlockStore blocks;
    ScanLayout layout;
    // Set by the other part: this one's result is no longer wanted.
    const std::atomic<bool>* abandoned = nullptr;

    std::array<SymbolCounts, MAX_COMPONENTS> dc{};
    std::array<SymbolCounts, MAX_COMPONENTS> ac{};
    std::array<int, MAX_COMPONENTS> firstDc{};
    std::array<int, MAX_COMPONENTS> lastDc{};
    std::array<bool, MAX_COMPONENTS> started{};
    EncodeResult result = EncodeResult::Written;
};

// The entropy step of a part's pass: each block of the MCU counted, in the order and with the
// DC prediction of libjpeg's own statistics pass (dummy blocks included), and kept.
boolean keepAndCount(j_compress_ptr info, JBLOCKROW* blocks) {
    Part& part = *static_cast<Part*>(info->client_data);
    std::array<std::int16_t, DCTSIZE2 - 1> unkept;
    for (int b = 0; b < info->blocks_in_MCU; ++b) {
        const int c = part.layout.componentOfBlock[static_cast<std::size_t>(b)];
        const JCOEF* block = blocks[b][0];
        std::int16_t* acValues = part.keepBlocks ? part.blocks.acValues() : unkept.data();
        if (acValues == nullptr) {
            info->err->msg_code = JERR_OUT_OF_MEMORY;
            (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
        }
        std::uint64_t acNonZero = 0;
        const int acCount =
            countBlockSymbols(block, part.lastDc[c], part.dc[c], part.ac[c], acValues, acNonZero);
        if (acCount == kRefusedBlock) {
            info->err->msg_code = JERR_BAD_DCT_COEF;
            (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
        }
        if (part.keepBlocks) {
            part.blocks.keep(block[0], acNonZero, acCount);
        }
        if (!part.started[c]) {
            part.started[c] = true;
            part.firstDc[c] = block[0];
        }
        part.lastDc[c] = block[0];
    }
    return TRUE;
}

// Nothing was coded, so there are no bits to flush.
void finishNothing(j_compress_ptr) {}

// A part through libjpeg's colour conversion, downsampling and DCT, its blocks to keepAndCount.
// Only trivially destructible locals past setjmp.
EncodeResult gatherPart(Part& part, EncoderRows& rows, int width, const RowRoute& route,
                        const EncoderSettings& settings, DiscardingDestination& discard) {
    jpeg_compress_struct info{};
    imaging::JpegErrorManager errors{};
    info.err = imaging::silentJpegErrors(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return EncodeResult::TargetFailed;
    }
    jpeg_create_compress(&info);
    discardOutput(info, discard);
    setUpPicture(info, width, part.rows, route, singlePass(settings));
    // As in libjpeg's own path: a source that fails at its first row fails as a source even
    // where the encoder would refuse the picture.
    JSAMPROW row = rows.next();
    if (row == nullptr) {
        jpeg_destroy_compress(&info);
        return EncodeResult::SourceFailed;
    }
    jpeg_start_compress(&info, TRUE);
    part.layout.blocksInMcu = info.blocks_in_MCU;
    for (int b = 0; b < info.blocks_in_MCU; ++b) {
        part.layout.componentOfBlock[static_cast<std::size_t>(b)] =
            info.cur_comp_info[info.MCU_membership[b]]->component_index;
    }
    if (part.keepBlocks) {
        part.blocks.expect(std::size_t{info.total_iMCU_rows} * info.MCUs_per_row *
                           static_cast<std::size_t>(info.blocks_in_MCU));
    }
    info.client_data = &part;
    info.entropy->encode_mcu = &keepAndCount;
    info.entropy->finish_pass = &finishNothing;
    for (int y = 0; y < part.rows; ++y) {
        if (y > 0 && (row = rows.next()) == nullptr) {
            jpeg_destroy_compress(&info);
            return EncodeResult::SourceFailed;
        }
        if (part.abandoned != nullptr && part.abandoned->load(std::memory_order_relaxed)) {
            jpeg_destroy_compress(&info);
            return EncodeResult::SourceFailed;
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return EncodeResult::Written;
}

EncodeResult runPart(Part& part, int width, const RowRoute& route,
                     const EncoderSettings& settings) {
    EncoderRows rows(*part.source, route);
    DiscardingDestination discard;
    return gatherPart(part, rows, width, route, settings, discard);
}

// Where the picture is cut in two: at the MCU row nearest its middle; 0 when it is not cut.
int splitRow(const RowSource& source, const EncoderSettings& settings, const RowRoute& route) {
    // Smoothing reads the rows beyond a part's edge; one core runs the parts one after the other.
    if (settings.smoothing != 0) {
        return 0;
    }
    // Each part keeps the encoder's thread and the source's own busy.
    if (threadsOf(settings.threads) < 2 * (1 + source.ownThreads)) {
        return 0;
    }
    const int mcuHeight = DCTSIZE * (route.components == 1 ? 1 : settings.lumaSamplingV);
    const int mcuRows = (source.height + mcuHeight - 1) / mcuHeight;
    return mcuRows >= 2 ? mcuRows / 2 * mcuHeight : 0;
}

// The bytes of a scan of `bits`, with a stuffed zero for a byte in 128 and some room to spare.
std::size_t likelyScanBytes(std::uint64_t bits) {
    const std::uint64_t bytes = bits / 8;
    return static_cast<std::size_t>(bytes + bytes / 128 + 4096);
}

// The tables from both parts' counts, each part's blocks coded with them (the two at once, the
// bottom part starting at the bit where the top part will end), then the file.
bool writeParts(CoefficientWriter& writer, Part& top, Part* bottom, const Metadata& metadata) {
    const jpeg_compress_struct& info = writer.info;
    auto dc = std::make_unique<TableCounts>();
    auto ac = std::make_unique<TableCounts>();
    for (const Part* part : {&top, bottom}) {
        if (part == nullptr) {
            continue;
        }
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            for (std::size_t symbol = 0; symbol < part->dc[c].size(); ++symbol) {
                (*dc)[component.dc_tbl_no][symbol] += part->dc[c][symbol];
                (*ac)[component.ac_tbl_no][symbol] += part->ac[c][symbol];
            }
        }
    }
    if (!makeTables(writer, *dc, *ac)) {
        return false;
    }
    std::array<HuffmanCode, NUM_HUFF_TBLS> dcCodes;
    std::array<HuffmanCode, NUM_HUFF_TBLS> acCodes;
    ScanLayout layout = top.layout;
    std::uint64_t topBits = 0;
    std::uint64_t bottomBits = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        HuffmanCode& dcCode = dcCodes[static_cast<std::size_t>(component.dc_tbl_no)];
        HuffmanCode& acCode = acCodes[static_cast<std::size_t>(component.ac_tbl_no)];
        dcCode = huffmanCodeOf(*info.dc_huff_tbl_ptrs[component.dc_tbl_no]);
        acCode = huffmanCodeOf(*info.ac_huff_tbl_ptrs[component.ac_tbl_no]);
        layout.dc[static_cast<std::size_t>(c)] = &dcCode;
        layout.ac[static_cast<std::size_t>(c)] = &acCode;
        topBits += codedBits(top.dc[c], dcCode, true) + codedBits(top.ac[c], acCode, false);
        if (bottom != nullptr) {
            bottomBits +=
                codedBits(bottom->dc[c], dcCode, true) + codedBits(bottom->ac[c], acCode, false);
        }
    }
    const std::array<int, MAX_COMPONENTS> fromZero{};
    auto topScan = std::make_unique<ScanPart>();
    auto bottomScan = bottom != nullptr ? std::make_unique<ScanPart>() : nullptr;
    topScan->bytes.expect(likelyScanBytes(topBits));
    if (bottomScan) {
        bottomScan->bytes.expect(likelyScanBytes(bottomBits));
    }
    const int leadingBits = static_cast<int>(topBits % 8);
    const auto codeBottom = [&](int leading) {
        codeBlocks(bottom->blocks, layout, top.lastDc, leading, true, *bottomScan);
    };
    {
        std::jthread other;
        if (bottom != nullptr) {
            try {
                other = std::jthread([&] { codeBottom(leadingBits); });
            } catch (const std::system_error&) {
                // No second thread: the bottom part after the top.
            }
        }
        codeBlocks(top.blocks, layout, fromZero, 0, bottom == nullptr, *topScan);
        if (bottom != nullptr && !other.joinable()) {
            codeBottom(leadingBits);
        }
    }
    if (bottom != nullptr && topScan->complete && topScan->tailBits != leadingBits) {
        // The counts and the coding disagree about where the top part ends, which they cannot;
        // should they ever, the bottom part is coded again from where it really ends.
        bottomScan = std::make_unique<ScanPart>();
        codeBottom(topScan->tailBits);
    }
    if (!topScan->complete || (bottomScan && !bottomScan->complete)) {
        return false; // no memory for the scan
    }
    return writeJpeg(writer, joinScan(*topScan, bottomScan.get()), metadata);
}

} // namespace

bool ownStatisticsCanEncode(const EncoderSettings& settings) {
    return kKnownEntropyEncoder && settings.optimizeCoding && !settings.progressive;
}

EncodeResult encodeWithOwnStatistics(RowSource& source, std::FILE* target,
                                     const EncoderSettings& settings, const RowRoute& route) {
    auto writer = std::make_unique<CoefficientWriter>();
    // Where the writer cannot be had, the source is still read through, so that a source that
    // cannot be read is reported as one before the target is.
    const bool writing =
        target != nullptr && source.width <= JPEG_MAX_DIMENSION &&
        source.height <= JPEG_MAX_DIMENSION &&
        prepareWriter(*writer, target, source.width, source.height, route, settings);

    auto top = std::make_unique<Part>();
    top->source = &source;
    top->rows = source.height;
    top->keepBlocks = writing;
    std::unique_ptr<Part> bottom;
    std::atomic<bool> topFailed{false};
    const int split = splitRow(source, settings, route);
    const std::unique_ptr<RowSource> lowerRows = split > 0 ? source.rowsFrom(split) : nullptr;
    if (lowerRows) {
        bottom = std::make_unique<Part>();
        bottom->source = lowerRows.get();
        bottom->firstRow = split;
        bottom->rows = source.height - split;
        bottom->keepBlocks = writing;
        bottom->abandoned = &topFailed;
        top->rows = split;
    }
    {
        std::jthread other;
        if (bottom) {
            try {
                other = std::jthread([&] {
                    try {
                        bottom->result = runPart(*bottom, source.width, route, settings);
                    } catch (const std::exception&) {
                        bottom->result = EncodeResult::TargetFailed;
                    }
                });
            } catch (const std::system_error&) {
                // No second thread: the parts go one after the other.
            }
        }
        top->result = runPart(*top, source.width, route, settings);
        if (top->result != EncodeResult::Written) {
            topFailed.store(true, std::memory_order_relaxed);
        }
        if (bottom && !other.joinable() && top->result == EncodeResult::Written) {
            bottom->result = runPart(*bottom, source.width, route, settings);
        }
    }
    std::unique_ptr<RowSource> inOrder = bottom ? source.inOrderAfterParts() : nullptr;
    if (inOrder) {
        bottom.reset();
        top = std::make_unique<Part>();
        top->source = inOrder.get();
        top->rows = source.height;
        top->keepBlocks = writing;
        top->result = runPart(*top, source.width, route, settings);
    }
    // The results in the order libjpeg's own path meets them: the top rows, the first blocks
    // below the cut, the bottom rows.
    if (top->result != EncodeResult::Written) {
        return top->result;
    }
    if (bottom) {
        // The bottom part coded its first DC of each component against 0; below the top part
        // it follows the top part's last.
        for (int c = 0; c < MAX_COMPONENTS; ++c) {
            if (bottom->started[c]) {
                const int category = sizeCategory(bottom->firstDc[c] - top->lastDc[c]);
                if (category > kLargestDcCategory) {
                    return EncodeResult::TargetFailed;
                }
                --bottom->dc[c][sizeCategory(bottom->firstDc[c])];
                ++bottom->dc[c][category];
            }
        }
        if (bottom->result != EncodeResult::Written) {
            return bottom->result;
        }
    }
    if (!writing) {
        return target == nullptr ? EncodeResult::Written : EncodeResult::TargetFailed;
    }
    return writeParts(*writer, *top, bottom.get(), source.metadata) ? EncodeResult::Written
                                                                    : EncodeResult::TargetFailed;
}

} // namespace kelmora::convert
