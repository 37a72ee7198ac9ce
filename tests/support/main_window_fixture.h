// SPDX-License-Identifier: MIT
// A test fixture with the real MainWindow loaded from its design, in this process.
#pragma once

#include "runtime/runtime.h"
#include "ui/main_window.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <span>
#include <vector>

namespace kelmora::testing {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the run time and loads MainWindow with these handler bindings.
    static void loadMainWindow(std::span<const HandlerBinding> handlers);

    static QWidget* window();
    static QWidget* widget(const char* name);
    static QImage grab(const char* name);
    static std::int32_t number(ControlId control, int property);
    // Writes image-file bytes as a canvas's background picture, as a handler would.
    static void writePicture(ControlId canvas, const std::vector<std::uint8_t>& bytes);
    static QColor buttonFace();
};

} // namespace kelmora::testing
