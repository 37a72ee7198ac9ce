// SPDX-License-Identifier: MIT
#include "convert/encoder/coefficient_writer.h"

#include <algorithm>
#include <cstring>

// After jpeglib.h: the entropy encoder's interface, whose output pass is replaced here.
#include <jerror.h>
extern "C" {
#include <jpegint.h>
}

// Exported by libjpeg but declared only in its private jchuff.h: the optimal table for counts.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr info, JHUFF_TBL* table, long counts[]);

namespace kelmora::convert {
namespace {

JDIMENSION divideRoundingUp(JDIMENSION a, int b) {
    return (a + static_cast<JDIMENSION>(b) - 1) / static_cast<JDIMENSION>(b);
}

JDIMENSION roundUp(JDIMENSION a, int b) {
    return divideRoundingUp(a, b) * static_cast<JDIMENSION>(b);
}

// A table shared by several components is made once, from the counts summed over them.
void makeTable(jpeg_compress_struct& info, JHUFF_TBL*& table, SymbolCounts& counts, bool& made) {
    if (made) {
        return;
    }
    made = true;
    if (table == nullptr) {
        table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&info));
    }
    jpeg_gen_optimal_table(&info, table, counts.data());
}

// What the writer's output pass writes, and libjpeg's own start of that pass.
struct PrecodedScan {
    const std::vector<std::span<const std::uint8_t>>* scan = nullptr;
    void (*libjpegStartPass)(j_compress_ptr, boolean) = nullptr;
};

boolean skipMcu(j_compress_ptr, JBLOCKROW*) {
    return TRUE;
}

// The scan's bytes through the destination, as libjpeg's encoder hands over its own. Only
// trivially destructible locals: libjpeg's errors jump out.
void writePrecodedScan(j_compress_ptr info) {
    const auto& precoded = *static_cast<const PrecodedScan*>(info->client_data);
    jpeg_destination_mgr& destination = *info->dest;
    for (const std::span<const std::uint8_t> part : *precoded.scan) {
        const std::uint8_t* from = part.data();
        std::size_t left = part.size();
        while (left > 0) {
            if (destination.free_in_buffer == 0 && !(*destination.empty_output_buffer)(info)) {
                info->err->msg_code = JERR_CANT_SUSPEND;
                (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
            }
            const std::size_t count = std::min(left, destination.free_in_buffer);
            std::memcpy(destination.next_output_byte, from, count);
            destination.next_output_byte += count;
            destination.free_in_buffer -= count;
            from += count;
            left -= count;
        }
    }
}

// libjpeg's start of the output pass (its markers and state), then the scan in place of its own
// coding of every MCU.
void startPrecodedPass(j_compress_ptr info, boolean gatherStatistics) {
    const auto& precoded = *static_cast<const PrecodedScan*>(info->client_data);
    (*precoded.libjpegStartPass)(info, gatherStatistics);
    info->entropy->encode_mcu = &skipMcu;
    info->entropy->finish_pass = &writePrecodedScan;
}

} // namespace

CoefficientWriter::~CoefficientWriter() {
    if (created) {
        jpeg_destroy_compress(&info);
    }
}

Sampling largestSampling(const jpeg_compress_struct& info) {
    Sampling largest;
    for (int c = 0; c < info.num_components; ++c) {
        largest.horizontal = std::max(largest.horizontal, info.comp_info[c].h_samp_factor);
        largest.vertical = std::max(largest.vertical, info.comp_info[c].v_samp_factor);
    }
    return largest;
}

EncoderSettings singlePass(const EncoderSettings& settings) {
    EncoderSettings single = settings;
    single.optimizeCoding = false;
    single.progressive = false;
    return single;
}

// Sets the writer up for the whole picture and makes its coefficient arrays, sized as libjpeg's
// own coefficient buffer is (whole MCUs). Only trivially destructible locals past setjmp.
bool prepareWriter(CoefficientWriter& writer, std::FILE* target, int width, int height,
                   const RowRoute& route, const EncoderSettings& settings) {
    jpeg_compress_struct& info = writer.info;
    info.err = imaging::silentJpegErrors(writer.errors);
    if (setjmp(writer.errors.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&info);
    writer.created = true;
    jpeg_stdio_dest(&info, target);
    setUpPicture(info, width, height, route, singlePass(settings));
    const Sampling largest = largestSampling(info);
    std::array<JDIMENSION, MAX_COMPONENTS> blockRows{};
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const JDIMENSION across =
            roundUp(divideRoundingUp(JDIMENSION(width) * component.h_samp_factor,
                                     largest.horizontal * DCTSIZE),
                    component.h_samp_factor);
        const JDIMENSION down =
            roundUp(divideRoundingUp(JDIMENSION(height) * component.v_samp_factor,
                                     largest.vertical * DCTSIZE),
                    component.v_samp_factor);
        writer.arrays[c] = (*info.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&info),
                                                            JPOOL_IMAGE, FALSE, across, down, down);
        blockRows[c] = down;
    }
    (*info.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&info));
    // Taken for writing once, so that libjpeg counts every row as written and lets its
    // transcoder read them; nothing is written, so no memory is touched.
    for (int c = 0; c < info.num_components; ++c) {
        (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), writer.arrays[c], 0,
                                        blockRows[c], TRUE);
    }
    return true;
}

bool makeTables(CoefficientWriter& writer, TableCounts& dc, TableCounts& ac) {
    jpeg_compress_struct& info = writer.info;
    if (setjmp(writer.errors.jump) != 0) {
        return false;
    }
    std::array<bool, NUM_HUFF_TBLS> dcMade{};
    std::array<bool, NUM_HUFF_TBLS> acMade{};
    for (int c = 0; c < info.num_components; ++c) {
        const int dcTable = info.comp_info[c].dc_tbl_no;
        const int acTable = info.comp_info[c].ac_tbl_no;
        makeTable(info, info.dc_huff_tbl_ptrs[dcTable], dc[dcTable], dcMade[dcTable]);
        makeTable(info, info.ac_huff_tbl_ptrs[acTable], ac[acTable], acMade[acTable]);
    }
    return true;
}

// Only trivially destructible locals past setjmp.
bool writeJpeg(CoefficientWriter& writer, const std::vector<std::span<const std::uint8_t>>& scan,
               const Metadata& metadata) {
    jpeg_compress_struct& info = writer.info;
    PrecodedScan precoded;
    precoded.scan = &scan;
    if (setjmp(writer.errors.jump) != 0) {
        return false;
    }
    jpeg_write_coefficients(&info, writer.arrays.data());
    precoded.libjpegStartPass = info.entropy->start_pass;
    info.client_data = &precoded;
    info.entropy->start_pass = &startPrecodedPass;
    writeMetadata(&info, metadata);
    jpeg_finish_compress(&info);
    return true;
}

} // namespace kelmora::convert
