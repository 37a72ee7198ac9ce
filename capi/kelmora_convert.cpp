// SPDX-License-Identifier: MIT
// The C API over the conversion core, with the command line's readers and limits.
// kelmora_options_init is also exported as a function, for programs built against 1.0's header.
#define KELMORA_CONVERT_NO_INLINE_INIT
#include "capi/kelmora_convert.h"

#include "base/available_cores.h"
#include "capi/option_table.h"
#include "convert/conversion.h"
#include "convert/libraries_on_demand.h"
#include "convert/readers/reader_table.h"
#include "convert/result_codes.h"
#include "fileio/file_descriptor.h"
#include "fileio/write_all.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace convert = kelmora::convert;

int detailOf(convert::Detail detail) {
    switch (detail) {
    case convert::Detail::UnknownFormat:
        return KELMORA_DETAIL_UNKNOWN_FORMAT;
    case convert::Detail::UnsupportedKind:
        return KELMORA_DETAIL_UNSUPPORTED_KIND;
    case convert::Detail::OverCaps:
    case convert::Detail::TooLargeForJpeg:
        return KELMORA_DETAIL_OVER_CAPS;
    case convert::Detail::Damaged:
        return KELMORA_DETAIL_DAMAGED;
    case convert::Detail::SourceChanged:
        return KELMORA_DETAIL_SOURCE_CHANGED;
    default:
        return KELMORA_DETAIL_NONE;
    }
}

// The header's codes are the only ones a caller sees: the core's pass through as they are, so they
// must be the same numbers.
static_assert(kelmora::kConverted == KELMORA_CONVERTED);
static_assert(kelmora::kSourceMissing == KELMORA_SOURCE_MISSING);
static_assert(kelmora::kSourceUnreadable == KELMORA_SOURCE_UNREADABLE);
static_assert(kelmora::kTargetNotWritten == KELMORA_TARGET_NOT_WRITTEN);
static_assert(kelmora::kInvalidArguments == KELMORA_INVALID_ARGUMENTS);

kelmora_result resultOf(const convert::ConversionResult& result) {
    const bool damaged = result.detail == convert::Detail::Damaged;
    return {result.code == kelmora::kConverted && damaged ? KELMORA_CONVERTED_DAMAGED : result.code,
            result.reason,
            result.error,
            result.detail == convert::Detail::UnsupportedKind ? 1 : 0,
            result.detail == convert::Detail::SourceChanged ? 1 : 0,
            detailOf(result.detail)};
}

kelmora_result invalid(const char* reason) {
    return {KELMORA_INVALID_ARGUMENTS, reason, 0, 0, 0, KELMORA_DETAIL_NONE};
}

// The result is returned by value: a program built against 1.0 holds room for 1.0's size only.
static_assert(sizeof(void*) != 8 || sizeof(kelmora_result) == 32, "kelmora_result grew");

// The struct of 1.0, before the fields that 1.1 appended.
constexpr std::size_t kOptionsSize1_0 = offsetof(kelmora_options, on_message);
static_assert(sizeof(void*) != 8 || kOptionsSize1_0 == 64, "1.0's options were 64 bytes");
static_assert(sizeof(void*) != 8 || sizeof(kelmora_options) == 88,
              "1.1's options: threads fills what was the padding after strict");

convert::ReadingSettings commandLineReading() {
    convert::ReadingSettings reading;
    reading.readers = convert::commandLineReaders();
    reading.keepMetadata = true;
    return reading;
}

struct Settings {
    convert::EncoderSettings encoder;
    convert::ReadingSettings reading = commandLineReading();
    kelmora::fileio::ExistingTarget existing = kelmora::fileio::ExistingTarget::Replace;
};

// The options as the core takes them; a reason where they are out of range.
const char* settingsOf(const kelmora_options* given, Settings& settings) {
    kelmora_options options;
    kelmora_options_init_size(&options, sizeof options);
    if (given != nullptr) {
        // The fields the caller's struct holds; the ones appended since keep their defaults.
        if (given->size != kOptionsSize1_0 && given->size != sizeof(kelmora_options)) {
            return "options of a size this library does not know: call kelmora_options_init";
        }
        std::memcpy(&options, given, given->size);
        options.size = sizeof options;
    }
    if (const char* refusal = kelmora::capi::refusalOf(options)) {
        return refusal;
    }
    settings.encoder.grayscale = options.grayscale != 0;
    settings.encoder.quality = options.quality;
    settings.encoder.optimizeCoding = options.optimize != 0;
    settings.encoder.smoothing = options.smoothing;
    settings.encoder.progressive = options.progressive != 0;
    settings.encoder.lumaSamplingH = options.sample_h;
    settings.encoder.lumaSamplingV = options.sample_v;
    settings.reading.keepMetadata = options.keep_metadata != 0;
    if (options.has_background != 0) {
        const unsigned rgb = options.background_rgb;
        settings.reading.background = convert::Background{
            static_cast<std::uint8_t>(rgb >> 16 & 0xff), static_cast<std::uint8_t>(rgb >> 8 & 0xff),
            static_cast<std::uint8_t>(rgb & 0xff)};
    }
    if (options.max_width > 0) {
        settings.reading.maxSize = convert::PictureSize{options.max_width, options.max_height};
    }
    if (options.no_clobber != 0) {
        settings.existing = kelmora::fileio::ExistingTarget::Keep;
    }
    settings.reading.refuseDamaged = options.strict != 0;
    settings.reading.threads = options.threads;
    if (options.on_message != nullptr) {
        settings.reading.onMessage = [hear = options.on_message, context = options.message_context](
                                         convert::MessageKind kind, const char* text) {
            hear(kind == convert::MessageKind::Damage ? KELMORA_MESSAGE_DAMAGE
                                                      : KELMORA_MESSAGE_NOTE,
                 text, context);
        };
    }
    return nullptr;
}

// A JPEG encoded into memory; `bytes` is the library's allocation, freed with std::free.
struct HeldJpeg {
    kelmora_result result{};
    std::unique_ptr<char, decltype(&std::free)> bytes{nullptr, &std::free};
    std::size_t length = 0;
};

// The JPEG that `into(sink)` encodes, held in memory; its bytes only where it converted.
template <typename ConvertInto> HeldJpeg heldInMemory(ConvertInto&& into) {
    HeldJpeg held;
    char* jpeg = nullptr;
    std::FILE* memory = open_memstream(&jpeg, &held.length);
    if (memory == nullptr) {
        held.result = {KELMORA_TARGET_NOT_WRITTEN, "no memory for the JPEG", errno, 0, 0,
                       KELMORA_DETAIL_NONE};
        return held;
    }
    convert::StreamSink sink(memory);
    const convert::ConversionResult result = into(sink);
    const bool closed = std::fclose(memory) == 0;
    held.bytes.reset(jpeg);
    held.result = resultOf(result);
    if (result.code == kelmora::kConverted && !closed) {
        held.result = {KELMORA_TARGET_NOT_WRITTEN, "no memory for the JPEG", ENOMEM, 0, 0,
                       KELMORA_DETAIL_NONE};
    }
    if (held.result.code != KELMORA_CONVERTED && held.result.code != KELMORA_CONVERTED_DAMAGED) {
        held.bytes.reset();
        held.length = 0;
    }
    return held;
}

// Into `target_fd` only once the whole source has been read without damage: a stream takes the
// bytes as they are encoded, and damage is known only at the end.
kelmora_result convertHeldBack(int source_fd, int target_fd, const Settings& settings) {
    const HeldJpeg held = heldInMemory([&](convert::JpegSink& sink) {
        return convert::convert(source_fd, sink, settings.encoder, settings.reading);
    });
    if (held.bytes &&
        !kelmora::fileio::writeAll(
            target_fd, {reinterpret_cast<const std::uint8_t*>(held.bytes.get()), held.length})) {
        return {KELMORA_TARGET_NOT_WRITTEN, "cannot write the JPEG", errno, 0, 0,
                KELMORA_DETAIL_NONE};
    }
    return held.result;
}

} // namespace

extern "C" {

void kelmora_options_init_size(kelmora_options* options, size_t size) {
    if (options == nullptr || (size != kOptionsSize1_0 && size != sizeof(kelmora_options))) {
        return;
    }
    kelmora_options defaults{};
    defaults.size = size;
    kelmora::capi::setDefaults(defaults);
    // Only the caller's bytes: its struct may be 1.0's, smaller than this one.
    std::memcpy(options, &defaults, size);
}

// 1.0's init, which programs built against that header call: it fills 1.0's fields only.
void kelmora_options_init(kelmora_options* options) {
    kelmora_options_init_size(options, kOptionsSize1_0);
}

kelmora_result kelmora_convert_descriptor(int source_fd, const char* target_path, int target_fd,
                                          const kelmora_options* options) {
    Settings settings;
    if (const char* reason = settingsOf(options, settings)) {
        return invalid(reason);
    }
    if (source_fd < 0 || (target_path == nullptr && target_fd < 0) ||
        (target_path != nullptr && target_path[0] == '\0')) {
        return invalid("a source and a target are needed");
    }
    if (target_path != nullptr) {
        // A kept target is refused before any decoding; the sink checks again, and the commit.
        struct stat present {};
        if (settings.existing == kelmora::fileio::ExistingTarget::Keep &&
            ::lstat(target_path, &present) == 0) {
            return {KELMORA_TARGET_NOT_WRITTEN, kelmora::fileio::kAlreadyExists, 0, 0, 0,
                    KELMORA_DETAIL_NONE};
        }
        convert::ReplacementSink sink(target_path, settings.existing);
        return resultOf(convert::convert(source_fd, sink, settings.encoder, settings.reading));
    }
    if (settings.reading.refuseDamaged) {
        return convertHeldBack(source_fd, target_fd, settings);
    }
    const convert::Stream target = convert::streamOfDuplicate(target_fd, "wb");
    if (!target) {
        return {KELMORA_TARGET_NOT_WRITTEN, "cannot be written", errno, 0, 0, KELMORA_DETAIL_NONE};
    }
    convert::StreamSink sink(target.get());
    return resultOf(convert::convert(source_fd, sink, settings.encoder, settings.reading));
}

kelmora_result kelmora_convert_file(const char* source_path, const char* target_path,
                                    const kelmora_options* options) {
    if (source_path == nullptr || source_path[0] == '\0' || target_path == nullptr ||
        target_path[0] == '\0') {
        return invalid("a source and a target are needed");
    }
    Settings settings;
    if (const char* reason = settingsOf(options, settings)) {
        return invalid(reason);
    }
    // Non-blocking, so that a FIFO without a writer is refused instead of waited for.
    const kelmora::fileio::FileDescriptor source(
        ::open(source_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!source.valid()) {
        const int error = errno;
        return {error == ENOENT || error == ENOTDIR ? KELMORA_SOURCE_MISSING
                                                    : KELMORA_SOURCE_UNREADABLE,
                "cannot be opened",
                error,
                0,
                0,
                KELMORA_DETAIL_NONE};
    }
    return kelmora_convert_descriptor(source.get(), target_path, -1, options);
}

kelmora_result kelmora_convert_memory(const void* data, size_t size, const kelmora_options* options,
                                      kelmora_buffer* out) {
    if (out == nullptr || (data == nullptr && size > 0)) {
        return invalid("bytes and a buffer for the JPEG are needed");
    }
    *out = kelmora_buffer{};
    Settings settings;
    if (const char* reason = settingsOf(options, settings)) {
        return invalid(reason);
    }
    if (size == 0) {
        return {KELMORA_SOURCE_UNREADABLE, "empty", 0, 0, 0, KELMORA_DETAIL_UNKNOWN_FORMAT};
    }
    // fmemopen reads the caller's bytes where they are; it never writes in "rb" mode.
    convert::Stream source(fmemopen(const_cast<void*>(data), size, "rb"));
    if (!source) {
        return {KELMORA_SOURCE_UNREADABLE, "cannot be read", errno, 0, 0, KELMORA_DETAIL_NONE};
    }
    HeldJpeg held = heldInMemory([&](convert::JpegSink& sink) {
        return convert::convertStream(std::move(source), size, sink, settings.encoder,
                                      settings.reading);
    });
    out->data = reinterpret_cast<unsigned char*>(held.bytes.release());
    out->size = held.length;
    return held.result;
}

void kelmora_buffer_free(kelmora_buffer* buffer) {
    if (buffer != nullptr) {
        std::free(buffer->data);
        *buffer = kelmora_buffer{};
    }
}

int kelmora_available_cores(void) {
    return kelmora::base::availableCores();
}

void kelmora_preload(void) {
    convert::loadWhatConversionsOpen();
}

void kelmora_preload_for(const void* start, size_t size) {
    if (start == nullptr) {
        size = 0;
    }
    convert::loadWhatConversionOfNeeds({static_cast<const std::uint8_t*>(start), size});
}

const char* kelmora_convert_version(void) {
    return KELMORA_VERSION;
}

} // extern "C"
