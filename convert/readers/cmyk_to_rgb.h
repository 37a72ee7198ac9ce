// SPDX-License-Identifier: MIT
// CMYK samples to RGB: through the source's own CMYK profile into sRGB with LittleCMS, as vips
// does, or without one by the plain inversion.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kelmora::convert {

class CmykToRgb {
public:
    // `inverted`: the samples are stored as 255 minus the ink (Adobe's CMYK JPEGs). A profile
    // that does not parse, or is not a CMYK profile, is ignored.
    CmykToRgb(const std::vector<std::uint8_t>& profile, bool inverted);
    ~CmykToRgb();
    CmykToRgb(const CmykToRgb&) = delete;
    CmykToRgb& operator=(const CmykToRgb&) = delete;

    // `pixels` CMYK pixels (4 bytes each) into RGB (3 bytes each).
    void convert(std::span<const std::uint8_t> cmyk, std::span<std::uint8_t> rgb, int pixels) const;

private:
    void* transform_ = nullptr; // a cmsHTRANSFORM
    bool inverted_;
};

} // namespace kelmora::convert
