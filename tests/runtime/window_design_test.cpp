// SPDX-License-Identifier: MIT
// The window-design parser refuses a design that does not hold together, and says why.
#include "runtime/window_design.h"
#include "tests/support/window_design_text.h"
#include "ui/main_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

using testing::designWith;

// name becomes the test's parameter name, json is the design text, and reason is the exact string
// the parser must report.
struct BrokenDesign {
    const char* name;
    QByteArray json;
    const char* reason;
};

class WindowDesignRefused : public ::testing::TestWithParam<BrokenDesign> {};

TEST_P(WindowDesignRefused, ForTheExpectedReason) {
    const auto design = parseWindowDesign(GetParam().json, mainWindowHandlers());
    EXPECT_FALSE(design.ready());
    // EXPECT_STREQ compares the reason text exactly, so any rewording in the parser breaks this
    // test.
    EXPECT_STREQ(design.reason(), GetParam().reason);
}

std::vector<BrokenDesign> brokenDesigns() {
    // The first case is truncated JSON. Each of the others passes designWith a fragment and an
    // altered form of it, breaking one rule.
    return {
        {"not_json", "{ \"kind\": ", "not a JSON object"},
        {"root_not_a_window", designWith("\"kind\": \"window\"", "\"kind\": \"canvas\""),
         "the root is not a window"},
        {"unknown_kind", designWith("\"kind\": \"button\"", "\"kind\": \"slider\""),
         "a control of no known kind"},
        {"unknown_handler", designWith("\"onLeftClicked\" }", "\"onSideways\" }"),
         "an event bound to a handler the program does not have"},
        {"unknown_property", designWith("\"PictureMode\": 1", "\"PictureMood\": 1"),
         "a property this kind of control does not have"},
        {"missing_picture", designWith("\"portrait.jpg\"", "\"missing.jpg\""),
         "a property value of the wrong form, or a missing picture resource"},
        {"shared_name", designWith("\"name\": \"leftButton\"", "\"name\": \"rightButton\""),
         "two controls share a name or an identity"},
        {"parent_not_a_container",
         designWith("\"parent\": \"outerCanvas\", \"place\": [4, 8]",
                    "\"parent\": \"upButton\", \"place\": [4, 8]"),
         "a control whose parent is not a container listed after it"},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, WindowDesignRefused, ::testing::ValuesIn(brokenDesigns()),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing of the shipped design is lost on the way: the window's properties, and every control in
// its order with every property the design gives it.
TEST(WindowDesign, TheShippedDesignHoldsTogether) {
    const QByteArray text = testing::shippedDesign();
    // Only counts and control names are compared with the raw JSON: the window's property count,
    // the control count, each control's name in order, and each control's property count.
    const auto design = parseWindowDesign(text, mainWindowHandlers());
    ASSERT_TRUE(design.ready()) << design.reason();
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(design->properties.size(),
              static_cast<std::size_t>(root.value("properties").toObject().size()));
    const QJsonArray controls = root.value("controls").toArray();
    ASSERT_EQ(design->controls.size(), static_cast<std::size_t>(controls.size()));
    for (std::size_t i = 0; i < design->controls.size(); ++i) {
        // QJsonArray is indexed by qsizetype, hence the cast from the std::size_t loop index.
        const QJsonObject control = controls[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(design->controls[i].name, control.value("name").toString());
        EXPECT_EQ(design->controls[i].properties.size(),
                  static_cast<std::size_t>(control.value("properties").toObject().size()))
            << design->controls[i].name.toStdString();
    }
}

} // namespace
} // namespace kelmora
