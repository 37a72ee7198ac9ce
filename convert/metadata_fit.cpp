// SPDX-License-Identifier: MIT
#include "convert/metadata_fit.h"

#include <lcms2.h>

namespace kelmora::convert {
namespace {

// jpeg_write_icc_profile splits a profile into at most 255 markers of 65,519 bytes.
constexpr std::size_t kLargestProfile = std::size_t{255} * 65519;

// LittleCMS reads a profile's tags only when they are used: a transform from it to sRGB reads
// every tag a viewer would, so a profile cut short or damaged there does not pass.
bool profileDescribes(const std::vector<std::uint8_t>& profile, bool grey) {
    if (profile.size() > kLargestProfile) {
        return false;
    }
    cmsHPROFILE parsed = cmsOpenProfileFromMemTHR(nullptr, profile.data(),
                                                  static_cast<cmsUInt32Number>(profile.size()));
    if (parsed == nullptr) {
        return false;
    }
    bool describes = cmsGetColorSpace(parsed) == (grey ? cmsSigGrayData : cmsSigRgbData);
    if (describes) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(nullptr);
        cmsHTRANSFORM transform =
            cmsCreateTransformTHR(nullptr, parsed, grey ? TYPE_GRAY_8 : TYPE_RGB_8, srgb,
                                  TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        describes = transform != nullptr;
        if (transform != nullptr) {
            cmsDeleteTransform(transform);
        }
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(parsed);
    return describes;
}

} // namespace

void keepWhatFits(Metadata& metadata, bool grayscale) {
    if (!metadata.iccProfile.empty() && !profileDescribes(metadata.iccProfile, grayscale)) {
        metadata.iccProfile.clear();
    }
}

} // namespace kelmora::convert
