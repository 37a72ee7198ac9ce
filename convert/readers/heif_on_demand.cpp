// SPDX-License-Identifier: MIT
// libheif, loaded the first time the HEIF reader calls it (library_on_demand.h). libheif brings
// the HEVC and AV1 codecs (libde265, x265, dav1d, aom): linked, they would be loaded and
// relocated at every start of the converter, tripling the time it takes to refuse a file or
// convert a small one. Where libheif cannot be loaded, no context is made, so that the HEIF
// reader refuses the file.
#include "convert/readers/library_on_demand.h"
#include "convert/readers/reader_table.h"

#include <libheif/heif.h>

namespace {

// Constant-initialised, so it exists before any static constructor runs and opens nothing at
// start. loadHeifLibrary below calls its load(), and every forwarder goes through it.
// KELMORA_HEIF_LIBRARY names what is loaded; where that macro is defined, heif_reader.cpp leaves
// out its own loadHeifLibrary, so only this one exists.
constinit kelmora::convert::LibraryOnDemand libheif{KELMORA_HEIF_LIBRARY};

// What each forwarder that returns heif_error gives without the library. Its code and subcode are
// the pair acceptHeif turns into unsupportedKind after heif_decode_image. For any other call, such
// as heif_context_read_from_reader, any code but heif_error_Ok counts as a failure, and
// initialiseOnce ignores heif_init's result.
constexpr heif_error kNoLibrary{heif_error_Unsupported_feature, heif_suberror_Unsupported_codec,
                                "libheif cannot be loaded"};

} // namespace

// Each entry stands in for one libheif function that heif_reader.cpp calls, under its own name and
// signature. The arguments are the library, the return type, the name, the parameters, the
// arguments passed on, and what the call gives where libheif is not loaded. The fallbacks keep the
// reader's checks on the failing side. heif_context_alloc gives nullptr, so acceptHeif stops at
// "HEIF context not made" before any later call. The list of metadata block IDs gives 0, which
// metadataOf takes as no EXIF block. A colour profile type of not_present means no profile is
// read, and void() does nothing.
KELMORA_FORWARD(libheif, heif_error, heif_init, (heif_init_params * parameters), (parameters),
                kNoLibrary)
KELMORA_FORWARD(libheif, heif_context*, heif_context_alloc, (void), (), nullptr)
KELMORA_FORWARD(libheif, void, heif_context_free, (heif_context * context), (context), void())
KELMORA_FORWARD(libheif, void, heif_context_set_maximum_image_size_limit,
                (heif_context * context, int maximumWidth), (context, maximumWidth), void())
KELMORA_FORWARD(libheif, void, heif_context_set_max_decoding_threads,
                (heif_context * context, int threads), (context, threads), void())
KELMORA_FORWARD(libheif, heif_error, heif_context_read_from_reader,
                (heif_context * context, const heif_reader* reader, void* userdata,
                 const heif_reading_options* options),
                (context, reader, userdata, options), kNoLibrary)
KELMORA_FORWARD(libheif, heif_error, heif_context_get_primary_image_handle,
                (heif_context * context, heif_image_handle** handle), (context, handle), kNoLibrary)
KELMORA_FORWARD(libheif, void, heif_image_handle_release, (const heif_image_handle* handle),
                (handle), void())
KELMORA_FORWARD(libheif, int, heif_image_handle_get_width, (const heif_image_handle* handle),
                (handle), 0)
KELMORA_FORWARD(libheif, int, heif_image_handle_get_height, (const heif_image_handle* handle),
                (handle), 0)
KELMORA_FORWARD(libheif, int, heif_image_handle_has_alpha_channel,
                (const heif_image_handle* handle), (handle), 0)
KELMORA_FORWARD(libheif, heif_color_profile_type, heif_image_handle_get_color_profile_type,
                (const heif_image_handle* handle), (handle), heif_color_profile_type_not_present)
KELMORA_FORWARD(libheif, size_t, heif_image_handle_get_raw_color_profile_size,
                (const heif_image_handle* handle), (handle), 0)
KELMORA_FORWARD(libheif, heif_error, heif_image_handle_get_raw_color_profile,
                (const heif_image_handle* handle, void* profile), (handle, profile), kNoLibrary)
KELMORA_FORWARD(libheif, int, heif_image_handle_get_list_of_metadata_block_IDs,
                (const heif_image_handle* handle, const char* type, heif_item_id* ids, int count),
                (handle, type, ids, count), 0)
KELMORA_FORWARD(libheif, size_t, heif_image_handle_get_metadata_size,
                (const heif_image_handle* handle, heif_item_id id), (handle, id), 0)
KELMORA_FORWARD(libheif, heif_error, heif_image_handle_get_metadata,
                (const heif_image_handle* handle, heif_item_id id, void* data), (handle, id, data),
                kNoLibrary)
KELMORA_FORWARD(libheif, heif_decoding_options*, heif_decoding_options_alloc, (void), (), nullptr)
KELMORA_FORWARD(libheif, void, heif_decoding_options_free, (heif_decoding_options * options),
                (options), void())
KELMORA_FORWARD(libheif, heif_error, heif_decode_image,
                (const heif_image_handle* handle, heif_image** image, heif_colorspace space,
                 heif_chroma chroma, const heif_decoding_options* options),
                (handle, image, space, chroma, options), kNoLibrary)
KELMORA_FORWARD(libheif, void, heif_image_release, (const heif_image* image), (image), void())
KELMORA_FORWARD(libheif, int, heif_image_get_width, (const heif_image* image, heif_channel channel),
                (image, channel), 0)
KELMORA_FORWARD(libheif, int, heif_image_get_height,
                (const heif_image* image, heif_channel channel), (image, channel), 0)
KELMORA_FORWARD(libheif, int, heif_image_get_bits_per_pixel_range,
                (const heif_image* image, heif_channel channel), (image, channel), 0)
KELMORA_FORWARD(libheif, const uint8_t*, heif_image_get_plane_readonly,
                (const heif_image* image, heif_channel channel, int* stride),
                (image, channel, stride), nullptr)

bool kelmora::convert::loadHeifLibrary() {
    // heif_init counts its calls: the reader's own call later only counts one more.
    return libheif.load() && heif_init(nullptr).code == heif_error_Ok;
}
