// SPDX-License-Identifier: MIT
#include "convert/readers/cmyk_to_rgb.h"

#include <lcms2.h>

namespace kelmora::convert {

// The transform stays null when the profile is empty, does not parse or is not a CMYK profile, and
// convert then falls back to the plain inversion. Both profiles are closed here, so the transform
// is the only LittleCMS handle this object keeps.
CmykToRgb::CmykToRgb(const std::vector<std::uint8_t>& profile, bool inverted)
    : inverted_(inverted) {
    if (profile.empty()) {
        return;
    }
    cmsHPROFILE cmyk = cmsOpenProfileFromMemTHR(nullptr, profile.data(),
                                                static_cast<cmsUInt32Number>(profile.size()));
    if (cmyk == nullptr) {
        return;
    }
    if (cmsGetColorSpace(cmyk) == cmsSigCmykData) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(nullptr);
        // The _REV layout makes LittleCMS read inverted samples as 255 minus the ink, so they need
        // no flipping before the transform.
        transform_ = cmsCreateTransformTHR(nullptr, cmyk, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                           srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                           cmsFLAGS_BLACKPOINTCOMPENSATION);
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(cmyk);
}

// Only a transform the constructor managed to build is deleted.
CmykToRgb::~CmykToRgb() {
    if (transform_ != nullptr) {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
    }
}

void CmykToRgb::convert(std::span<const std::uint8_t> cmyk, std::span<std::uint8_t> rgb,
                        int pixels) const {
    if (transform_ != nullptr) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk.data(), rgb.data(),
                       static_cast<cmsUInt32Number>(pixels));
        return;
    }
    // Each colour is what its ink and the black leave of full light.
    for (int x = 0; x < pixels; ++x) {
        const std::uint8_t* in = &cmyk[4 * static_cast<std::size_t>(x)];
        // Inverted samples already hold the light, so they are used as stored.
        const auto light = [&](int i) { return inverted_ ? in[i] : 255 - in[i]; };
        const int black = light(3);
        for (int c = 0; c < 3; ++c) {
            rgb[3 * static_cast<std::size_t>(x) + c] =
                static_cast<std::uint8_t>((light(c) * black + 127) / 255);
        }
    }
}

} // namespace kelmora::convert
