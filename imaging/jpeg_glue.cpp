#include "imaging/jpeg_glue.h"

#include <jerror.h>

namespace kelmora::imaging {
namespace {

[[noreturn]] void jumpBack(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(errors->jump, 1);
}

void discardMessage(j_common_ptr) {}

void noteWarning(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF) {
        errors->truncated = true;
    }
}

} // namespace

jpeg_error_mgr* silentJpegErrors(JpegErrorManager& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jumpBack;
    errors.manager.output_message = &discardMessage;
    errors.manager.emit_message = &noteWarning;
    errors.truncated = false;
    return &errors.manager;
}

} // namespace kelmora::imaging
