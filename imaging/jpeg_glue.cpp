// SPDX-License-Identifier: MIT
#include "imaging/jpeg_glue.h"

namespace kelmora::imaging {
namespace {

[[noreturn]] void jumpBack(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(errors->jump, 1);
}

void discardMessage(j_common_ptr) {}

void discardWarning(j_common_ptr, int) {}

} // namespace

bool scanDataCouldHold(const jpeg_decompress_struct& info, std::uint64_t bytes) {
    if (info.arith_code) {
        return true;
    }
    std::uint64_t blocks = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        blocks += std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
    }
    return bytes >= blocks / 8;
}

jpeg_error_mgr* silentJpegErrors(JpegErrorManager& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jumpBack;
    errors.manager.output_message = &discardMessage;
    errors.manager.emit_message = &discardWarning;
    return &errors.manager;
}

} // namespace kelmora::imaging
