// SPDX-License-Identifier: MIT
#include "imaging/jpeg_glue.h"

namespace kelmora::imaging {
namespace {

// Called by libjpeg on a fatal error. The cast works because manager is the first member of
// JpegErrorManager and info->err points at it. The text is formatted into errors->error before the
// jump, so the caller can still read it once setjmp returns 1.
[[noreturn]] void jumpBack(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->error);
    std::longjmp(errors->jump, 1);
}

// Takes the place of libjpeg's message printing, so nothing is written to stderr.
void discardMessage(j_common_ptr) {}

// Level -1 is a warning; the others are libjpeg's tracing.
void passOnWarning(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    if (level >= 0) {
        return;
    }
    // Warnings are counted in num_warnings whether or not anyone listens.
    ++info->err->num_warnings;
    if (errors->onWarning != nullptr) {
        char text[JMSG_LENGTH_MAX] = {};
        (*info->err->format_message)(info, text);
        errors->onWarning(errors->context, text);
    }
}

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
    // At least one bit per block. For example, a 1000 x 1000 grey picture has 125 x 125 = 15625
    // blocks, so it needs at least 1953 bytes.
    return bytes >= blocks / 8;
}

jpeg_error_mgr* silentJpegErrors(JpegErrorManager& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jumpBack;
    errors.manager.output_message = &discardMessage;
    errors.manager.emit_message = &passOnWarning;
    return &errors.manager;
}

} // namespace kelmora::imaging
