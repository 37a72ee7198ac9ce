// SPDX-License-Identifier: MIT
#include "cli/shown_name.h"

#include <gtest/gtest.h>
#include <string>

namespace kelmora::cli {
namespace {

TEST(ShownName, QuotesOnlyNamesThatHoldControlsOrBytesThatAreNotUtf8) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"photo.png", "photo.png"},
        {"with space & 'quote'.png", "with space & 'quote'.png"},
        {"你的图片.BMP", "你的图片.BMP"},
        {"a\nb.png", "'a'$'\\n''b.png'"},
        {"\x1b[31mred", "$'\\033''[31mred'"},
        {"tab\there\r", "'tab'$'\\t''here'$'\\r'"},
        {"x\xff.png", "'x'$'\\377''.png'"},
        // A quote beside a control: outside the quotes, escaped.
        {"it's\n", "'it'\\''s'$'\\n'"},
        // A lead byte without its continuation, an overlong form, a C1 control in UTF-8.
        {"\xe4\xbd", "$'\\344\\275'"},
        {"\xc0\xaf", "$'\\300\\257'"},
        {"\xc2\x9b"
         "1m",
         "$'\\302\\233''1m'"},
        {"del\x7f", "'del'$'\\177'"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(shownName(each.name), each.shown);
    }
}

} // namespace
} // namespace kelmora::cli
