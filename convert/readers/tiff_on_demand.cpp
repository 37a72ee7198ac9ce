// SPDX-License-Identifier: MIT
// libtiff, loaded the first time the TIFF reader calls it (library_on_demand.h). libtiff brings
// five libraries of its own (WebP, LERC, JBIG, libdeflate and itself) that only TIFF files need;
// linked, they would be loaded and relocated at every start of the program and of the converter.
// Where libtiff cannot be loaded, opening gives no file, so that the TIFF reader refuses every
// source as not its format.
#include "convert/readers/library_on_demand.h"
#include "convert/readers/reader_table.h"

#include <tiffio.h>

namespace {

constinit kelmora::convert::LibraryOnDemand libtiff{KELMORA_TIFF_LIBRARY};

} // namespace

KELMORA_FORWARD(libtiff, TIFFOpenOptions*, TIFFOpenOptionsAlloc, (void), (), nullptr)
KELMORA_FORWARD(libtiff, void, TIFFOpenOptionsFree, (TIFFOpenOptions * options), (options), void())
KELMORA_FORWARD(libtiff, void, TIFFOpenOptionsSetMaxSingleMemAlloc,
                (TIFFOpenOptions * options, tmsize_t limit), (options, limit), void())
KELMORA_FORWARD(libtiff, void, TIFFOpenOptionsSetErrorHandlerExtR,
                (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data),
                (options, handler, data), void())
KELMORA_FORWARD(libtiff, void, TIFFOpenOptionsSetWarningHandlerExtR,
                (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data),
                (options, handler, data), void())
KELMORA_FORWARD(libtiff, TIFF*, TIFFClientOpenExt,
                (const char* name, const char* mode, thandle_t client, TIFFReadWriteProc read,
                 TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                 TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions* options),
                (name, mode, client, read, write, seek, close, size, map, unmap, options), nullptr)
KELMORA_FORWARD(libtiff, void, TIFFClose, (TIFF * tiff), (tiff), void())
KELMORA_FORWARD(libtiff, int, TIFFVGetField, (TIFF * tiff, uint32_t tag, va_list values),
                (tiff, tag, values), 0)
KELMORA_FORWARD(libtiff, int, TIFFIsTiled, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(libtiff, tmsize_t, TIFFStripSize, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(libtiff, int, TIFFRGBAImageOK, (TIFF * tiff, char message[1024]), (tiff, message),
                0)
KELMORA_FORWARD(libtiff, int, TIFFRGBAImageBegin,
                (TIFFRGBAImage * image, TIFF* tiff, int stopOnError, char message[1024]),
                (image, tiff, stopOnError, message), 0)
KELMORA_FORWARD(libtiff, int, TIFFRGBAImageGet,
                (TIFFRGBAImage * image, uint32_t* raster, uint32_t width, uint32_t height),
                (image, raster, width, height), 0)
KELMORA_FORWARD(libtiff, void, TIFFRGBAImageEnd, (TIFFRGBAImage * image), (image), void())
KELMORA_FORWARD(libtiff, int, TIFFReadRGBAImageOriented,
                (TIFF * tiff, uint32_t width, uint32_t height, uint32_t* raster, int orientation,
                 int stopOnError),
                (tiff, width, height, raster, orientation, stopOnError), 0)

KELMORA_FORWARD(libtiff, int, TIFFVGetFieldDefaulted, (TIFF * tiff, uint32_t tag, va_list values),
                (tiff, tag, values), 0)
KELMORA_FORWARD(libtiff, uint32_t, TIFFNumberOfStrips, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(libtiff, uint32_t, TIFFNumberOfTiles, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(libtiff, uint64_t, TIFFGetStrileOffset, (TIFF * tiff, uint32_t strile),
                (tiff, strile), 0)
KELMORA_FORWARD(libtiff, uint64_t, TIFFGetStrileByteCount, (TIFF * tiff, uint32_t strile),
                (tiff, strile), 0)
KELMORA_FORWARD(libtiff, uint64_t, TIFFTileSize64, (TIFF * tiff), (tiff), 0)
KELMORA_FORWARD(libtiff, uint64_t, TIFFVStripSize64, (TIFF * tiff, uint32_t rows), (tiff, rows), 0)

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
    return libtiff.load();
}
