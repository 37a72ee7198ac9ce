// SPDX-License-Identifier: MIT
#include "convert/conversion.h"

#include "convert/box_scaled_rows.h"
#include "convert/encoder/jpeg_writer.h"
#include "convert/exif_dimensions.h"
#include "convert/metadata_fit.h"
#include "convert/readers/reader_messages.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::convert {
namespace {

// Every source refusal carries kSourceUnreadable; only the reason text, the system error and the
// detail differ from one caller to the next.
ConversionResult sourceRefused(const char* reason, int error = 0, Detail detail = Detail::None) {
    return {kSourceUnreadable, reason, error, detail};
}

// Maps the reader table's verdict to a Detail and keeps the refusal's own reason. Any other
// verdict becomes a plain refusal with no detail.
ConversionResult refusalOf(const imaging::Refusal& refusal) {
    switch (refusal.verdict) {
    case imaging::Verdict::NotThisFormat:
        return sourceRefused(refusal.reason, 0, Detail::UnknownFormat);
    case imaging::Verdict::UnsupportedKind:
        return sourceRefused(refusal.reason, 0, Detail::UnsupportedKind);
    case imaging::Verdict::OverCaps:
        return sourceRefused(refusal.reason, 0, Detail::OverCaps);
    default:
        return sourceRefused(refusal.reason);
    }
}

// True when the descriptor can no longer be examined, or when its size or modification time (to
// the nanosecond) differs from the earlier fstat.
bool changedSince(int fd, const struct stat& before) {
    struct stat now {};
    return ::fstat(fd, &now) != 0 || now.st_size != before.st_size ||
           now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

ConversionResult targetFailed(const fileio::FileFailure& failure) {
    return {kTargetNotWritten, failure.step, failure.error};
}

} // namespace

ConversionResult convert(int sourceFd, JpegSink& sink, const EncoderSettings& settings,
                         const ReadingSettings& reading) {
    struct stat info {};
    // errno is read straight after the failing fstat, before another call can change it.
    if (::fstat(sourceFd, &info) != 0) {
        return sourceRefused("cannot be examined", errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return sourceRefused("not a regular file");
    }
    // A stream of its own, so that the caller's descriptor stays the caller's.
    Stream sourceStream = streamOfDuplicate(sourceFd, "rb");
    if (!sourceStream) {
        return sourceRefused("cannot be read", errno);
    }
    // The size the readers are given is taken from this same stat. The closure later compares the
    // file against it.
    return convertStream(std::move(sourceStream), static_cast<std::uint64_t>(info.st_size), sink,
                         settings, reading, [&] { return changedSince(sourceFd, info); });
}

ConversionResult convertStream(Stream sourceStream, std::uint64_t size, JpegSink& sink,
                               const EncoderSettings& settings, const ReadingSettings& reading,
                               const std::function<bool()>& changedWhileRead) {
    // Each reader warning goes to onMessage as Damage. The failure, first warning and damage state
    // that ReaderMessages keeps decide the result further down.
    ReaderMessages messages([&](const char* warning) {
        if (reading.onMessage) {
            reading.onMessage(MessageKind::Damage, warning);
        }
    });
    SourceFile source{sourceStream.get(),
                      size,
                      {reading.keepMetadata, reading.background.has_value(),
                       reading.maxSize.value_or(PictureSize{}), reading.threads},
                      &messages};
    Accepted accepted = acceptSource(source, reading.readers);
    if (!accepted) {
        return refusalOf(accepted.refusal());
    }
    // What readers said while they only tried the file is not about the rows.
    messages.forgetFailure();
    std::unique_ptr<RowSource> rows = std::move(*accepted);
    if (reading.keepMetadata) {
        keepWhatFits(rows->metadata, settings.grayscale);
    } else {
        rows->metadata = {};
    }
    if (reading.background) {
        rows = flattenedOver(std::move(rows), *reading.background);
    }
    if (reading.maxSize) {
        // This is the size the picture was read at: fullSize where the row source reports one,
        // else its own width and height. The EXIF is rewritten only when scaling changed that
        // size.
        const PictureSize read =
            rows->fullSize.width > 0 ? rows->fullSize : PictureSize{rows->width, rows->height};
        rows = scaledToFit(std::move(rows), *reading.maxSize);
        // The source's EXIF gives the source's size.
        if (PictureSize{rows->width, rows->height} != read) {
            setExifPixelSize(rows->metadata, {rows->width, rows->height});
        }
    }
    // This is checked after scaling, so a source beyond the limit can still be converted when it
    // is fitted inside a box.
    if (rows->width > kLargestJpegSide || rows->height > kLargestJpegSide) {
        return sourceRefused("wider or higher than 65,500 pixels, the most a JPEG holds", 0,
                             Detail::TooLargeForJpeg);
    }
    if (rows->metadata.exifLeftOut != nullptr && reading.onMessage) {
        reading.onMessage(MessageKind::Note, rows->metadata.exifLeftOut);
    }

    // The stream may be null when the sink could not open the target. Encoding still reads the
    // source through, and the null target is reported only after the source checks.
    std::FILE* target = sink.stream();
    // errno is cleared so that a nonzero value after encoding can be taken as the write's error.
    // It is captured before the resets below can change it.
    errno = 0;
    EncoderSettings encoding = settings;
    encoding.threads = reading.threads;
    const EncodeResult encoded = encodeJpeg(*rows, target, encoding);
    const int writeError = errno;
    // The source is closed before the target is made the new file: it may be the target itself.
    rows.reset();
    sourceStream.reset();
    // The change check runs after the source is closed and before every other verdict, so a
    // changed source outranks both a decoding failure and a target failure.
    if (changedWhileRead && changedWhileRead()) {
        return sourceRefused(kSourceChanged, 0, Detail::SourceChanged);
    }
    // The reader's own failure message is preferred over the generic one.
    if (encoded == EncodeResult::SourceFailed) {
        const char* failure = messages.failure();
        return sourceRefused(failure != nullptr ? failure : "the picture's data cannot be decoded");
    }
    // Damage is weighed after decoding failures, so a source that warned and then failed is
    // reported as failed.
    if (messages.damaged() && reading.refuseDamaged) {
        // The sink is not finished, so no target is named.
        return sourceRefused(messages.firstWarning(), 0, Detail::Damaged);
    }
    if (target == nullptr) {
        return targetFailed(sink.failure());
    }
    // A nonzero errno left by encoding counts as a write failure; with none, the encoder itself
    // refused the picture.
    if (encoded != EncodeResult::Written) {
        return writeError != 0 ? targetFailed({"cannot write the JPEG", writeError})
                               : targetFailed({"the JPEG encoder refused the picture", 0});
    }
    // Buffered write errors surface here, with their errno, before the sink finishes and replaces
    // the target.
    if (std::fflush(target) != 0 || std::ferror(target) != 0) {
        return targetFailed({"cannot write the JPEG", errno});
    }
    if (!sink.finish()) {
        return targetFailed(sink.failure());
    }
    // The JPEG was written but is flagged as damaged, with the first warning as its reason.
    if (messages.damaged()) {
        return {kConverted, messages.firstWarning(), 0, Detail::Damaged};
    }
    // The default result: kConverted, an empty reason, no error and Detail::None.
    return {};
}

} // namespace kelmora::convert
