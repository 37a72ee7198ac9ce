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

jpeg_error_mgr* silentJpegErrors(JpegErrorManager& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jumpBack;
    errors.manager.output_message = &discardMessage;
    errors.manager.emit_message = &discardWarning;
    return &errors.manager;
}

} // namespace kelmora::imaging
