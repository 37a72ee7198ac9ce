// SPDX-License-Identifier: MIT
// The window-design parser refuses a design that does not hold together, and says why.
#include "runtime/window_design.h"
#include "ui/main_window.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

QByteArray shippedDesign() {
    QFile file(QStringLiteral(":/designs/main_window.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The shipped design with one piece of it replaced.
QByteArray changed(const char* from, const char* to) {
    QByteArray design = shippedDesign();
    EXPECT_TRUE(design.contains(from)) << from;
    return design.replace(from, to);
}

struct BrokenDesign {
    const char* name;
    QByteArray json;
    const char* reason;
};

class WindowDesignRefused : public ::testing::TestWithParam<BrokenDesign> {};

TEST_P(WindowDesignRefused, ForTheExpectedReason) {
    const auto design = parseWindowDesign(GetParam().json, mainWindowHandlers());
    EXPECT_FALSE(design.ready());
    EXPECT_STREQ(design.reason(), GetParam().reason);
}

std::vector<BrokenDesign> brokenDesigns() {
    return {
        {"not_json", "{ \"kind\": ", "not a JSON object"},
        {"root_not_a_window", changed("\"kind\": \"window\"", "\"kind\": \"canvas\""),
         "the root is not a window"},
        {"unknown_kind", changed("\"kind\": \"button\"", "\"kind\": \"slider\""),
         "a control of no known kind"},
        {"unknown_handler", changed("\"onLeftClicked\" }", "\"onSideways\" }"),
         "an event bound to a handler the program does not have"},
        {"unknown_property", changed("\"PictureMode\": 1", "\"PictureMood\": 1"),
         "a property this kind of control does not have"},
        {"missing_picture", changed("\"portrait.jpg\"", "\"missing.jpg\""),
         "a property value of the wrong form, or a missing picture resource"},
        {"shared_name", changed("\"name\": \"leftButton\"", "\"name\": \"rightButton\""),
         "two controls share a name or an identity"},
        {"parent_not_a_container",
         changed("\"parent\": \"outerCanvas\", \"place\": [4, 8]",
                 "\"parent\": \"upButton\", \"place\": [4, 8]"),
         "a control whose parent is not a container listed after it"},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, WindowDesignRefused, ::testing::ValuesIn(brokenDesigns()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowDesign, TheShippedDesignHoldsTogether) {
    const auto design = parseWindowDesign(shippedDesign(), mainWindowHandlers());
    ASSERT_TRUE(design.ready()) << design.reason();
    EXPECT_EQ(design->controls.size(), 14u);
}

} // namespace
} // namespace kelmora
