// SPDX-License-Identifier: MIT
#include "cli/json_text.h"

#include <gtest/gtest.h>

namespace kelmora::cli {
namespace {

// File names are bytes: what is valid UTF-8 stays as it is, each other byte becomes the lone
// surrogate that Python's surrogateescape turns back into it.
TEST(JsonString, KeepsUtf8AndEscapesEveryOtherByteSoTheNameCanBeRecovered) {
    struct Case {
        std::string_view bytes;
        std::string_view json;
    };
    const Case cases[] = {
        {"plain name.png", R"("plain name.png")"},
        {"say \"hi\"\\now", R"("say \"hi\"\\now")"},
        {"line\nbreak\ttab\x01\x7f", R"("line\nbreak\ttab\u0001\u007f")"},
        {"你的图片.BMP", R"("你的图片.BMP")"},
        {"\xf0\x9f\x8c\xb9", "\"\xf0\x9f\x8c\xb9\""},
        {"latin1 \xe9t\xe9", R"("latin1 \udce9t\udce9")"},
        {"overlong \xc0\xaf", R"("overlong \udcc0\udcaf")"},
        {"surrogate \xed\xa0\x80", R"("surrogate \udced\udca0\udc80")"},
        {"past U+10FFFF \xf4\x90\x80\x80", R"("past U+10FFFF \udcf4\udc90\udc80\udc80")"},
        {"cut short \xe4\xbd", R"("cut short \udce4\udcbd")"},
        {std::string_view("nul\0in", 6), R"("nul\u0000in")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonString(c.bytes), c.json) << c.json;
    }
}

} // namespace
} // namespace kelmora::cli
