// SPDX-License-Identifier: MIT
#include "ui/bitmap_source_name.h"

#include <array>
#include <filesystem>

namespace kelmora {
namespace {

// The name as the program spells it first, then lower case, then the mixed cases.
constexpr std::array<Text, 8> kBitmapNames{
    "你的图片.BMP", "你的图片.bmp", "你的图片.Bmp", "你的图片.bMp",
    "你的图片.bmP", "你的图片.BMp", "你的图片.BmP", "你的图片.bMP",
};

} // namespace

Text bitmapSourceName() {
    for (const Text name : kBitmapNames) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(name), error)) {
            return name;
        }
    }
    return kBitmapNames.front();
}

} // namespace kelmora
