// SPDX-License-Identifier: MIT
#include "convert/encoder/jpeg_writer.h"

#include "convert/encoder/coefficient_encoder.h"
#include "convert/encoder/compress_setup.h"
#include "imaging/jpeg_glue.h"

namespace kelmora::convert {
namespace {

// libjpeg's own path, with only trivially destructible locals past setjmp.
EncodeResult encodePlainly(EncoderRows& rows, const RowSource& source, std::FILE* target,
                           const EncoderSettings& settings, const RowRoute& route,
                           DiscardingDestination& discard) {
    jpeg_compress_struct info{};
    imaging::JpegErrorManager errors{};
    info.err = imaging::silentJpegErrors(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return EncodeResult::TargetFailed;
    }
    jpeg_create_compress(&info);
    if (target != nullptr) {
        jpeg_stdio_dest(&info, target);
    } else {
        discardOutput(info, discard);
    }
    setUpPicture(info, source.width, source.height, route, settings);
    // The first row is read before the encoder starts, so that a source that cannot be decoded
    // fails as a source even where the encoder would refuse the picture (wider than 65500).
    JSAMPROW row = rows.next();
    if (row == nullptr) {
        jpeg_destroy_compress(&info);
        return EncodeResult::SourceFailed;
    }
    jpeg_start_compress(&info, TRUE);
    writeMetadata(&info, source.metadata);
    for (int y = 0; y < source.height; ++y) {
        if (y > 0 && (row = rows.next()) == nullptr) {
            jpeg_destroy_compress(&info);
            return EncodeResult::SourceFailed;
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return EncodeResult::Written;
}

} // namespace

EncodeResult encodeJpeg(RowSource& source, std::FILE* target, const EncoderSettings& settings) {
    const RowRoute route = routeOf(source.form, settings.grayscale || source.oneComponent);
    if (settings.ownStatistics && ownStatisticsCanEncode(settings)) {
        return encodeWithOwnStatistics(source, target, settings, route);
    }
    EncoderRows rows(source, route);
    DiscardingDestination discard;
    return encodePlainly(rows, source, target, settings, route, discard);
}

} // namespace kelmora::convert
