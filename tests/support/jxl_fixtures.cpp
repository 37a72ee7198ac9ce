// SPDX-License-Identifier: MIT
#include "tests/support/jxl_fixtures.h"

#include <jxl/encode.h>
#include <memory>
#include <stdexcept>

namespace kelmora::testing {
namespace {

// Deleter for the encoder's unique_ptr, so the encoder is destroyed on every way out of jxl,
// including when check throws part way through.
struct EncoderDestroy {
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};

// Any status other than success becomes an exception naming the step, so a test stops at the call
// libjxl rejected rather than going on to read a half-written file.
void check(JxlEncoderStatus status, const char* what) {
    if (status != JXL_ENC_SUCCESS) {
        throw std::runtime_error(std::string("libjxl refused ") + what);
    }
}

} // namespace

Bytes jxl(const JxlPicture& picture) {
    const std::unique_ptr<JxlEncoder, EncoderDestroy> encoder(JxlEncoderCreate(nullptr));
    // Channel counts map as 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA. So 2 gives one colour channel
    // and one 8-bit alpha extra channel, and 4 gives three colour channels and the alpha.
    const bool alpha = picture.channels == 2 || picture.channels == 4;
    const bool grey = picture.channels <= 2;
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(picture.width);
    info.ysize = static_cast<std::uint32_t>(picture.height);
    info.bits_per_sample = 8;
    info.num_color_channels = grey ? 1 : 3;
    info.num_extra_channels = alpha ? 1 : 0;
    info.alpha_bits = alpha ? 8 : 0;
    // The original profile is kept only for lossless pictures, since libjxl's lossless mode does
    // not accept the XYB transform that the lossy path uses.
    info.uses_original_profile = picture.lossless ? JXL_TRUE : JXL_FALSE;
    // Passed through unchanged, so EXIF numbers 1 to 8 become the matching JxlOrientation values.
    info.orientation = static_cast<JxlOrientation>(picture.orientation);
    // Several frames make an animation at 10 ticks a second; each frame later gets a duration of 1
    // tick, which is 100 ms.
    if (picture.frames.size() > 1) {
        info.have_animation = JXL_TRUE;
        info.animation.tps_numerator = 10;
        info.animation.tps_denominator = 1;
    }
    check(JxlEncoderSetBasicInfo(encoder.get(), &info), "the basic info");
    if (alpha) {
        JxlExtraChannelInfo channel;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &channel);
        channel.bits_per_sample = 8;
        // Index 0 is the one extra channel that num_extra_channels declared above.
        check(JxlEncoderSetExtraChannelInfo(encoder.get(), 0, &channel), "the alpha channel");
    }
    if (picture.iccProfile.empty()) {
        JxlColorEncoding srgb;
        // An empty profile means sRGB, in its grey form for 1 or 2 channels so that it matches
        // num_color_channels.
        JxlColorEncodingSetToSRGB(&srgb, grey ? JXL_TRUE : JXL_FALSE);
        check(JxlEncoderSetColorEncoding(encoder.get(), &srgb), "sRGB");
    } else {
        check(JxlEncoderSetICCProfile(encoder.get(), picture.iccProfile.data(),
                                      picture.iccProfile.size()),
              "the ICC profile");
    }
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (picture.lossless) {
        check(JxlEncoderSetFrameLossless(settings, JXL_TRUE), "lossless");
    }
    // Interleaved 8-bit samples with alignment 0, so rows are packed with no padding. Each frame
    // must therefore hold width × height × channels bytes, top row first.
    const JxlPixelFormat format{static_cast<std::uint32_t>(picture.channels), JXL_TYPE_UINT8,
                                JXL_NATIVE_ENDIAN, 0};
    for (const std::vector<std::uint8_t>& frame : picture.frames) {
        if (info.have_animation) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.duration = 1;
            check(JxlEncoderSetFrameHeader(settings, &header), "the frame header");
        }
        check(JxlEncoderAddImageFrame(settings, &format, frame.data(), frame.size()), "a frame");
    }
    // Closing the input after the last frame lets ProcessOutput run to success instead of waiting
    // for more frames.
    JxlEncoderCloseInput(encoder.get());
    Bytes file(64 * 1024);
    std::uint8_t* next = file.data();
    std::size_t room = file.size();
    JxlEncoderStatus status = JXL_ENC_NEED_MORE_OUTPUT;
    // The buffer starts at 64 KiB and doubles whenever more room is needed. The offset written so
    // far is taken before the resize, because the resize may move the data. For example, once
    // 65536 bytes are full, the file grows to 131072, next points at offset 65536, and room is
    // 65536.
    while ((status = JxlEncoderProcessOutput(encoder.get(), &next, &room)) ==
           JXL_ENC_NEED_MORE_OUTPUT) {
        const std::size_t written = static_cast<std::size_t>(next - file.data());
        file.resize(file.size() * 2);
        next = file.data() + written;
        room = file.size() - written;
    }
    check(status, "the output");
    // Trims the buffer to the bytes the encoder actually wrote.
    file.resize(static_cast<std::size_t>(next - file.data()));
    return file;
}

} // namespace kelmora::testing
