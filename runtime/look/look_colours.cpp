// SPDX-License-Identifier: MIT
#include "runtime/look/look_colours.h"

#include <algorithm>
#include <array>

namespace kelmora::look {
namespace {

// The table is a function-local static, so it is built once, on the first call, and that first
// build is thread-safe under C++11 rules. Row 0 holds scheme 1, row 1 holds scheme 2 and row 2
// holds scheme 3.
const std::array<LookColours, 3>& schemes() {
    static const std::array<LookColours, 3> table{{
        // 1: blue
        {.buttonOutline = {0, 60, 115},
         .face = {{255, 255, 255}, {236, 235, 230}},
         .pressedFace = {{226, 225, 218}, {246, 245, 240}},
         .hotRing = {{255, 240, 207}, {229, 151, 0}},
         .focusRing = {{206, 231, 255}, {105, 130, 238}},
         .indicatorOutline = {28, 81, 128},
         .indicatorFace = {{220, 220, 215}, {255, 255, 255}},
         .checkMark = {33, 161, 33},
         .fieldOutline = {127, 157, 185}},
        // 2: olive
        {.buttonOutline = {55, 98, 6},
         .face = {{255, 255, 255}, {236, 235, 230}},
         .pressedFace = {{226, 225, 218}, {246, 245, 240}},
         .hotRing = {{255, 240, 207}, {229, 151, 0}},
         .focusRing = {{222, 236, 190}, {143, 172, 85}},
         .indicatorOutline = {85, 120, 40},
         .indicatorFace = {{220, 220, 210}, {255, 255, 255}},
         .checkMark = {33, 161, 33},
         .fieldOutline = {164, 185, 127}},
        // 3: silver
        {.buttonOutline = {0, 60, 116},
         .face = {{255, 255, 255}, {222, 222, 228}},
         .pressedFace = {{212, 212, 220}, {240, 240, 244}},
         .hotRing = {{255, 240, 207}, {229, 151, 0}},
         .focusRing = {{220, 224, 240}, {130, 136, 178}},
         .indicatorOutline = {118, 116, 151},
         .indicatorFace = {{214, 214, 222}, {255, 255, 255}},
         .checkMark = {76, 97, 152},
         .fieldOutline = {165, 172, 178}},
    }};
    return table;
}

} // namespace

// Accepts exactly the three rows of the table, so 0, 4 and any negative value are rejected.
bool isColourScheme(int scheme) {
    return scheme >= 1 && scheme <= 3;
}

// Clamping before indexing keeps any int inside the table. Scheme 0 or -5 gives row 0, scheme 7
// gives row 2, and scheme 2 gives row 1. Callers that must refuse such values check isColourScheme
// first.
const LookColours& lookColours(int scheme) {
    return schemes()[static_cast<std::size_t>(std::clamp(scheme, 1, 3) - 1)];
}

// Each channel drops by 32 and stops at 0, so a face of (236, 233, 216) gives (204, 201, 184), and
// a channel of 20 gives 0. The three-value QColor constructor makes the result fully opaque
// whatever the face's alpha.
QColor disabledButtonOutline(const QColor& buttonFace) {
    return {std::max(buttonFace.red() - 32, 0), std::max(buttonFace.green() - 32, 0),
            std::max(buttonFace.blue() - 32, 0)};
}

} // namespace kelmora::look
