// SPDX-License-Identifier: MIT
#include "convert/metadata_fit.h"

#include <lcms2.h>

namespace kelmora::convert {
namespace {

// jpeg_write_icc_profile splits a profile into at most 255 markers of 65,519 bytes.
constexpr std::size_t kLargestProfile = std::size_t{255} * 65519;

bool profileDescribes(const std::vector<std::uint8_t>& profile, cmsColorSpaceSignature space) {
    if (profile.size() > kLargestProfile) {
        return false;
    }
    cmsHPROFILE parsed = cmsOpenProfileFromMemTHR(nullptr, profile.data(),
                                                  static_cast<cmsUInt32Number>(profile.size()));
    if (parsed == nullptr) {
        return false;
    }
    const bool describes = cmsGetColorSpace(parsed) == space;
    cmsCloseProfile(parsed);
    return describes;
}

} // namespace

void keepWhatFits(Metadata& metadata, bool grayscale) {
    if (!metadata.iccProfile.empty() &&
        !profileDescribes(metadata.iccProfile, grayscale ? cmsSigGrayData : cmsSigRgbData)) {
        metadata.iccProfile.clear();
    }
}

} // namespace kelmora::convert
