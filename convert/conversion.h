// SPDX-License-Identifier: MIT
// The one conversion core under ConvertImageFile, the command line and every other caller: an
// open source file, tried by each reader in turn, encoded into a sink.
#pragma once

#include "convert/encoder/encoder_settings.h"
#include "convert/flatten.h"
#include "convert/jpeg_sink.h"
#include "convert/readers/reader_table.h"
#include "convert/result_codes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kelmora::convert {

// The reason given when the source's size or modification time changed while it was read: its
// rows may mix two versions of the file, or end in padding.
inline constexpr char kSourceChanged[] = "the source changed while it was read";

// The most pixels a JPEG holds a side (libjpeg's JPEG_MAX_DIMENSION).
inline constexpr int kLargestJpegSide = 65500;

// What a reader's library said, passed on as it is said.
enum class MessageKind {
    Damage, // a warning about damaged data that the reader went on past
    Note,   // something of the source left out of the JPEG
};

// How the source is read. The defaults are ConvertImageFile's: its six readers, no metadata,
// and the colours under transparent pixels kept.
struct ReadingSettings {
    std::span<const Reader> readers = kSaveReaders;
    // The source's ICC profile and EXIF block go into the JPEG, where they fit it.
    bool keepMetadata = false;
    // Set: transparent pixels are laid over this colour.
    std::optional<Background> background;
    // Set: the picture is scaled down to fit this box (a thumbnail).
    std::optional<PictureSize> maxSize;
    // A source whose reader warned of damaged data is refused, and nothing is written, instead
    // of being converted as its reader decoded it.
    bool refuseDamaged = false;
    // The threads this conversion may keep busy, decoding and encoding together; a caller that
    // runs several at once gives each its share of the cores. 0: every core this process may use.
    int threads = 0;
    // Hears each of the reader's warnings and each note, on the thread that has it.
    std::function<void(MessageKind, const char*)> onMessage = {};
};

// What kind of answer a result is, beyond its code.
enum class Detail {
    None,
    UnknownFormat,   // bytes no reader knows
    UnsupportedKind, // a known format, of a kind no reader reads: `reason` names it
    OverCaps,        // a picture larger than the readers take
    TooLargeForJpeg, // a picture read, but wider or higher than a JPEG holds
    Damaged,         // converted as decoded (kConverted), or refused with refuseDamaged
    SourceChanged,   // the source changed while it was read
};

struct ConversionResult {
    // kConverted, kSourceUnreadable or kTargetNotWritten.
    int code = kConverted;
    // A short lasting text: why the source was refused (the reader's own reason), which step of
    // the target failed, or for a damaged source the reader's first warning.
    const char* reason = "";
    // The system's error number for that step, where the system gave one; else 0.
    int error = 0;
    Detail detail = Detail::None;
};

// `sourceFd` stays the caller's, open; it must be a regular file. The source is read in full,
// even when the sink refuses the target, so that a source that cannot be read is reported as
// such before the target is.
ConversionResult convert(int sourceFd, JpegSink& sink, const EncoderSettings& settings,
                         const ReadingSettings& reading = {});

// The same over a source already open as a stream of `size` bytes: a file's, or bytes in memory
// (fmemopen, which has no descriptor, so no reader reads it at two places). The stream is closed
// before the sink finishes; then `changedWhileRead`, where given, says whether the source
// changed while it was read.
ConversionResult convertStream(Stream source, std::uint64_t size, JpegSink& sink,
                               const EncoderSettings& settings, const ReadingSettings& reading,
                               const std::function<bool()>& changedWhileRead = {});

} // namespace kelmora::convert
