// SPDX-License-Identifier: MIT
// libjxl and its thread runner, loaded the first time the JPEG XL reader calls them
// (library_on_demand.h): libjxl brings highway and brotli, which only JPEG XL files need. Where
// libjxl cannot be loaded, no decoder is made, so that the reader refuses the file; where only
// its runner cannot, the picture is decoded on the caller's thread.
#include "convert/readers/library_on_demand.h"
#include "convert/readers/reader_table.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

namespace {

constinit kelmora::convert::LibraryOnDemand libjxl{KELMORA_JXL_LIBRARY};
constinit kelmora::convert::LibraryOnDemand libjxlThreads{KELMORA_JXL_THREADS_LIBRARY};

} // namespace

KELMORA_FORWARD(libjxl, JxlDecoder*, JxlDecoderCreate, (const JxlMemoryManager* manager), (manager),
                nullptr)
KELMORA_FORWARD(libjxl, void, JxlDecoderDestroy, (JxlDecoder * decoder), (decoder), void())
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderSetParallelRunner,
                (JxlDecoder * decoder, JxlParallelRunner runner, void* opaque),
                (decoder, runner, opaque), JXL_DEC_ERROR)
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderSubscribeEvents,
                (JxlDecoder * decoder, int events), (decoder, events), JXL_DEC_ERROR)
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderSetUnpremultiplyAlpha,
                (JxlDecoder * decoder, JXL_BOOL unpremultiply), (decoder, unpremultiply),
                JXL_DEC_ERROR)
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderProcessInput, (JxlDecoder * decoder), (decoder),
                JXL_DEC_ERROR)
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderSetInput,
                (JxlDecoder * decoder, const uint8_t* data, size_t size), (decoder, data, size),
                JXL_DEC_ERROR)
KELMORA_FORWARD(libjxl, size_t, JxlDecoderReleaseInput, (JxlDecoder * decoder), (decoder), 0)
KELMORA_FORWARD(libjxl, void, JxlDecoderCloseInput, (JxlDecoder * decoder), (decoder), void())
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderGetBasicInfo,
                (const JxlDecoder* decoder, JxlBasicInfo* info), (decoder, info), JXL_DEC_ERROR)
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderGetICCProfileSize,
                (const JxlDecoder* decoder, const JxlPixelFormat* format,
                 JxlColorProfileTarget target, size_t* size),
                (decoder, format, target, size), JXL_DEC_ERROR)
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderGetColorAsICCProfile,
                (const JxlDecoder* decoder, const JxlPixelFormat* format,
                 JxlColorProfileTarget target, uint8_t* profile, size_t size),
                (decoder, format, target, profile, size), JXL_DEC_ERROR)
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderImageOutBufferSize,
                (const JxlDecoder* decoder, const JxlPixelFormat* format, size_t* size),
                (decoder, format, size), JXL_DEC_ERROR)
KELMORA_FORWARD(libjxl, JxlDecoderStatus, JxlDecoderSetImageOutBuffer,
                (JxlDecoder * decoder, const JxlPixelFormat* format, void* buffer, size_t size),
                (decoder, format, buffer, size), JXL_DEC_ERROR)

KELMORA_FORWARD(libjxlThreads, void*, JxlThreadParallelRunnerCreate,
                (const JxlMemoryManager* manager, size_t threads), (manager, threads), nullptr)
KELMORA_FORWARD(libjxlThreads, void, JxlThreadParallelRunnerDestroy, (void* runner), (runner),
                void())
KELMORA_FORWARD(libjxlThreads, JxlParallelRetCode, JxlThreadParallelRunner,
                (void* runner, void* opaque, JxlParallelRunInit init, JxlParallelRunFunction run,
                 uint32_t start, uint32_t end),
                (runner, opaque, init, run, start, end), -1)

bool kelmora::convert::loadJxlLibrary() {
    // The runner is loaded with the decoder, so that a confined conversion finds both.
    (void)libjxlThreads.load();
    return libjxl.load();
}
