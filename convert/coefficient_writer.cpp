// SPDX-License-Identifier: MIT
#include "convert/coefficient_writer.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>

// Exported by libjpeg but declared only in its private jchuff.h: the optimal table for counts.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr info, JHUFF_TBL* table, long counts[]);

namespace kelmora::convert {
namespace {

// Most of the encoder's memory is these arrays, written once in order and read once: huge pages
// spare the kernel most of its page faults.
void askForHugePages(JBLOCKARRAY rows, JDIMENSION height, JDIMENSION width) {
    if (height == 0 || width == 0) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(rows[0]);
    const auto end = reinterpret_cast<std::uintptr_t>(rows[height - 1] + width);
    if (end - begin != std::uintptr_t{height} * width * sizeof(JBLOCK)) {
        return; // in pieces: libjpeg allocated it in chunks
    }
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const std::uintptr_t from = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = end & ~(kHugePage - 1);
    if (to > from) {
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // a hint only
    }
}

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
        writer.planes.width[c] = across;
        writer.planes.height[c] = down;
    }
    (*info.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&info));
    for (int c = 0; c < info.num_components; ++c) {
        writer.planes.rows[c] =
            (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), writer.arrays[c],
                                            0, writer.planes.height[c], TRUE);
        askForHugePages(writer.planes.rows[c], writer.planes.height[c], writer.planes.width[c]);
    }
    return true;
}

// The tables from the counts, then the coefficients and the metadata. Only trivially
// destructible locals past setjmp.
bool writeCoefficients(CoefficientWriter& writer, TableCounts& dc, TableCounts& ac,
                       const Metadata& metadata) {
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
    jpeg_write_coefficients(&info, writer.arrays.data());
    writeMetadata(&info, metadata);
    jpeg_finish_compress(&info);
    return true;
}

} // namespace kelmora::convert
