// SPDX-License-Identifier: MIT
// libtiff, loaded the first time the TIFF reader calls it. libtiff brings five libraries of its
// own (WebP, LERC, JBIG, libdeflate and itself) that only TIFF files need; linked, they would be
// loaded and relocated at every start of the program and of the converter. These functions stand
// in for libtiff's own, which they find with dlsym and call; where libtiff cannot be loaded,
// opening gives no file, so that the TIFF reader refuses every source as not its format. Every
// libtiff function the converter calls must stand here (the link fails otherwise).
#include "convert/readers/reader_table.h"

#include <dlfcn.h>
#include <tiffio.h>

namespace {

void* library() {
    static void* const handle = dlopen(KELMORA_TIFF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// libtiff's own function of that name, or nullptr.
template <typename Function> Function* real(const char* name) {
    void* handle = library();
    return handle != nullptr ? reinterpret_cast<Function*>(dlsym(handle, name)) : nullptr;
}

// A function found once, then called; `fallback` when libtiff is not there.
#define KELMORA_FORWARD(result, name, parameters, arguments, fallback)                             \
    extern "C" result name parameters {                                                            \
        static auto* const function = real<decltype(name)>(#name);                                 \
        return function != nullptr ? function arguments : fallback;                                \
    }

} // namespace

KELMORA_FORWARD(TIFFOpenOptions*, TIFFOpenOptionsAlloc, (void), (), nullptr)
KELMORA_FORWARD(void, TIFFOpenOptionsFree, (TIFFOpenOptions * options), (options), void())
KELMORA_FORWARD(void, TIFFOpenOptionsSetMaxSingleMemAlloc,
                (TIFFOpenOptions * options, tmsize_t limit), (options, limit), void())
KELMORA_FORWARD(void, TIFFOpenOptionsSetErrorHandlerExtR,
                (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data),
                (options, handler, data), void())
KELMORA_FORWARD(void, TIFFOpenOptionsSetWarningHandlerExtR,
                (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data),
                (options, handler, data), void())
KELMORA_FORWARD(TIFF*, TIFFClientOpenExt,
                (const char* name, const char* mode, thandle_t client, TIFFReadWriteProc read,
                 TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                 TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions* options),
                (name, mode, client, read, write, seek, close, size, map, unmap, options), nullptr)
KELMORA_FORWARD(void, TIFFClose, (TIFF * tiff), (tiff), void())
KELMORA_FORWARD(int, TIFFVGetField, (TIFF * tiff, uint32_t tag, va_list values),
                (tiff, tag, values), 0)
KELMORA_FORWARD(int, TIFFIsTiled, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(tmsize_t, TIFFStripSize, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(int, TIFFRGBAImageOK, (TIFF * tiff, char message[1024]), (tiff, message), 0)
KELMORA_FORWARD(int, TIFFRGBAImageBegin,
                (TIFFRGBAImage * image, TIFF* tiff, int stopOnError, char message[1024]),
                (image, tiff, stopOnError, message), 0)
KELMORA_FORWARD(int, TIFFRGBAImageGet,
                (TIFFRGBAImage * image, uint32_t* raster, uint32_t width, uint32_t height),
                (image, raster, width, height), 0)
KELMORA_FORWARD(void, TIFFRGBAImageEnd, (TIFFRGBAImage * image), (image), void())
KELMORA_FORWARD(int, TIFFReadRGBAImageOriented,
                (TIFF * tiff, uint32_t width, uint32_t height, uint32_t* raster, int orientation,
                 int stopOnError),
                (tiff, width, height, raster, orientation, stopOnError), 0)

KELMORA_FORWARD(int, TIFFVGetFieldDefaulted, (TIFF * tiff, uint32_t tag, va_list values),
                (tiff, tag, values), 0)
KELMORA_FORWARD(uint32_t, TIFFNumberOfStrips, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(uint32_t, TIFFNumberOfTiles, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(uint64_t, TIFFGetStrileOffset, (TIFF * tiff, uint32_t strile), (tiff, strile), 0)
KELMORA_FORWARD(uint64_t, TIFFGetStrileByteCount, (TIFF * tiff, uint32_t strile), (tiff, strile), 0)
KELMORA_FORWARD(uint64_t, TIFFTileSize64, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(uint64_t, TIFFVStripSize64, (TIFF * tiff, uint32_t rows), (tiff, rows), 0)

// Variadic in libtiff; the values go on as a va_list.
extern "C" int TIFFGetField(TIFF* tiff, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    const int found = TIFFVGetField(tiff, tag, values);
    va_end(values);
    return found;
}

extern "C" int TIFFGetFieldDefaulted(TIFF* tiff, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    const int found = TIFFVGetFieldDefaulted(tiff, tag, values);
    va_end(values);
    return found;
}

bool kelmora::convert::loadTiffLibrary() {
    return library() != nullptr;
}
