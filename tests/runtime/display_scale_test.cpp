// SPDX-License-Identifier: MIT
// MainWindow on a display scaled to 100, 125, 150 and 200 percent: a capture keeps the control's
// own size and pixels, and the look's outlines keep every edge whole on the screen. Each scale
// runs in a child process of its own, since the scale is fixed when the application starts.
#include "runtime/look/group_box_geometry.h"
#include "runtime/runtime_state.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_folder.h"
#include "ui/main_window.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;

struct Scale {
    const char* factor;
    const char* percent;
};

constexpr Scale kScales[] = {{"1", "100"}, {"1.25", "125"}, {"1.5", "150"}, {"2", "200"}};

// In the child: MainWindow loaded and shown at the given scale, the look switched on by its
// created handler as at start.
QWidget* loadMainWindowAt(const char* factor) {
    qputenv("QT_SCALE_FACTOR", factor);
    static std::unique_ptr<QApplication> application = testing::makeChildApplication();
    testing::answerFatalBoxExpecting("");
    runtimeState().program = {.handlers = mainWindowHandlers()};
    InitializeRuntime();
    LoadWindow(MainWindow);
    QWidget* window = loadedWindow(MainWindow)->widget.data();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::_Exit(3);
    }
    return window;
}

// A folder shared by the parent and its children: a child runs this test again from its start,
// with the parent's environment.
fs::path sharedFolder() {
    constexpr const char* kName = "KELMORA_SCALE_TEST_FOLDER";
    if (const char* inherited = std::getenv(kName)) {
        return inherited;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("kelmora-scale-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv(kName, folder.c_str(), 1);
    return folder;
}

TEST(DisplayScale, TheCaptureIsTheCanvasAtItsOwnSizeAndPixelsAtEveryScale) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path folder = sharedFolder();
    for (const Scale& scale : kScales) {
        const fs::path file = folder / (std::string(scale.percent) + ".bmp");
        EXPECT_EXIT(
            {
                loadMainWindowAt(scale.factor);
                ByteBlock bmp =
                    CaptureWindowImage(GetControlWindowHandle(MainWindow, control::outerCanvas));
                const auto bytes = BlockBytes(bmp);
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
                std::_Exit(bmp == nullptr ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "")
            << scale.percent << " %";
    }
    const testing::Bytes atOne = testing::contentOf(folder / "100.bmp");
    // 140 x 224, rows of 420 bytes: the canvas's own size, not the display's pixels.
    EXPECT_EQ(atOne.size(), 94134u);
    for (const Scale& scale : kScales) {
        EXPECT_TRUE(testing::contentOf(folder / (std::string(scale.percent) + ".bmp")) == atOne)
            << scale.percent << " % differs from 100 %";
    }
    fs::remove_all(folder);
}

// Whether a device pixel shows an outline: nearer its colour than a third of the way to the
// window's background, so that a blend across two pixel rows still counts.
bool showsOutline(QRgb pixel, const QColor& outline, const QColor& background) {
    const auto distance = [](QRgb a, const QColor& b) {
        return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()),
                         std::abs(qBlue(a) - b.blue())});
    };
    return 3 * distance(pixel, outline) <= distance(background.rgb(), outline);
}

struct Edge {
    std::string name;
    QRect line; // one logical pixel thick, in the window's coordinates
    QColor colour;
    QRect gap; // a stretch where the edge is meant to be broken (a group box's caption)
};

// The device pixels along an edge where no pixel across its thickness shows the outline.
int brokenPixels(const QImage& screen, qreal scale, const Edge& edge, const QColor& background) {
    const bool horizontal = edge.line.height() == 1;
    const qreal alongFrom = (horizontal ? edge.line.left() : edge.line.top()) * scale;
    const qreal alongTo = (horizontal ? edge.line.right() + 1 : edge.line.bottom() + 1) * scale;
    const qreal acrossFrom = (horizontal ? edge.line.top() : edge.line.left()) * scale;
    const qreal acrossTo = acrossFrom + scale;
    int broken = 0;
    for (int along = static_cast<int>(std::ceil(alongFrom));
         along + 1 <= static_cast<int>(std::floor(alongTo)); ++along) {
        const QPointF logical = horizontal ? QPointF((along + 0.5) / scale, edge.line.top())
                                           : QPointF(edge.line.left(), (along + 0.5) / scale);
        if (edge.gap.isValid() && QRectF(edge.gap).adjusted(-1, -1, 1, 1).contains(logical)) {
            continue;
        }
        bool whole = false;
        for (int across = static_cast<int>(std::floor(acrossFrom));
             across < static_cast<int>(std::ceil(acrossTo)) && !whole; ++across) {
            const QPoint at = horizontal ? QPoint(along, across) : QPoint(across, along);
            whole = screen.rect().contains(at) &&
                    showsOutline(screen.pixel(at), edge.colour, background);
        }
        broken += whole ? 0 : 1;
    }
    return broken;
}

// The four edges of an outline drawn around `rect` with its corner pixels left out.
void addEdges(std::vector<Edge>& edges, const std::string& name, const QRect& rect,
              const QColor& colour, const QRect& topGap = {}) {
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.right();
    const int bottom = rect.bottom();
    edges.push_back({name + " top", QRect(left + 1, top, right - left - 1, 1), colour, topGap});
    edges.push_back({name + " bottom", QRect(left + 1, bottom, right - left - 1, 1), colour, {}});
    edges.push_back({name + " left", QRect(left, top + 1, 1, bottom - top - 1), colour, {}});
    edges.push_back({name + " right", QRect(right, top + 1, 1, bottom - top - 1), colour, {}});
}

TEST(DisplayScale, EveryEdgeOfEveryButtonAndGroupFrameIsWholeOnTheScreen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Scale& scale : kScales) {
        EXPECT_EXIT(
            {
                QWidget* window = loadMainWindowAt(scale.factor);
                // The window drawn as the backing store draws it, in device pixels, children at
                // their places (the offscreen platform's own grab crops a scaled window).
                const QImage shown = window->grab().toImage();
                const qreal factor = shown.devicePixelRatio();
                std::vector<Edge> edges;
                for (QPushButton* button : window->findChildren<QPushButton*>()) {
                    addEdges(edges, button->objectName().toStdString(),
                             QRect(button->mapTo(window, QPoint(0, 0)), button->size()),
                             QColor(55, 98, 6));
                }
                for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
                    const look::GroupBoxGeometry geometry = look::groupBoxGeometry(
                        box->rect(), box->fontMetrics(), box->title(), box->alignment());
                    const QPoint offset = box->mapTo(window, QPoint(0, 0));
                    addEdges(edges, box->objectName().toStdString(),
                             geometry.frame.translated(offset), QColor(191, 184, 191),
                             geometry.caption.translated(offset));
                }
                const QColor background = window->palette().color(QPalette::Window);
                int broken = 0;
                for (const Edge& edge : edges) {
                    const int pixels = brokenPixels(shown, factor, edge, background);
                    if (pixels > 0) {
                        std::fprintf(stderr, "%s: %d device pixels missing\n", edge.name.c_str(),
                                     pixels);
                        ++broken;
                    }
                }
                std::fprintf(stderr, "scale %.2f, %zu edges, %d broken\n", factor, edges.size(),
                             broken);
                const bool scaled = std::abs(factor - std::atof(scale.factor)) < 0.01;
                std::_Exit(scaled && edges.size() == 32 && broken == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << scale.percent << " %";
    }
}

enum class Side { Left, Right, Top, Bottom };

// The device pixels at the middle of one side of a widget, from just outside its edge inwards.
std::vector<QPoint> inwardFrom(const QRectF& device, Side side) {
    std::vector<QPoint> line;
    const int middleX = qRound(device.center().x());
    const int middleY = qRound(device.center().y());
    const int depth = static_cast<int>(std::min(device.width(), device.height()) / 2);
    for (int step = -1; step < depth; ++step) {
        switch (side) {
        case Side::Left:
            line.emplace_back(qFloor(device.left()) + step, middleY);
            break;
        case Side::Right:
            line.emplace_back(qCeil(device.right()) - 1 - step, middleY);
            break;
        case Side::Top:
            line.emplace_back(middleX, qFloor(device.top()) + step);
            break;
        case Side::Bottom:
            line.emplace_back(middleX, qCeil(device.bottom()) - 1 - step);
            break;
        }
    }
    return line;
}

// How many device pixels of the outline a side shows, counted inwards from its first one; and
// where the outline ends on that line.
std::pair<int, std::size_t> outlineOn(const QImage& shown, const std::vector<QPoint>& line,
                                      const QColor& outline, const QColor& background) {
    std::size_t at = 0;
    while (at < line.size() && !showsOutline(shown.pixel(line[at]), outline, background)) {
        ++at;
    }
    int thickness = 0;
    while (at < line.size() && showsOutline(shown.pixel(line[at]), outline, background)) {
        ++thickness;
        ++at;
    }
    return {thickness, at};
}

// In the child: whether every button's outline is as thick on all four sides, and focusing it adds
// a mark of at least two device pixels inside the outline on every side.
bool outlinesEvenAndFocusMarked(const char* factor) {
    QWidget* window = loadMainWindowAt(factor);
    const QColor outline(55, 98, 6);
    const QColor background = window->palette().color(QPalette::Window);
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    int faults = 0;
    const auto deviceRect = [&](QPushButton* button, qreal ratio) {
        return QRectF(QPointF(button->mapTo(window, QPoint(0, 0))) * ratio,
                      QSizeF(button->size()) * ratio);
    };
    for (QPushButton* focused : buttons) {
        QPushButton* other = buttons.front() == focused ? buttons.back() : buttons.front();
        other->setFocus();
        QCoreApplication::processEvents();
        const QImage before = window->grab().toImage();
        focused->setFocus();
        QCoreApplication::processEvents();
        const QImage after = window->grab().toImage();
        const QRectF device = deviceRect(focused, before.devicePixelRatio());
        std::vector<int> thicknesses;
        for (const Side side : {Side::Left, Side::Right, Side::Top, Side::Bottom}) {
            const std::vector<QPoint> line = inwardFrom(device, side);
            const auto [thickness, end] = outlineOn(before, line, outline, background);
            thicknesses.push_back(thickness);
            int marked = 0;
            for (std::size_t at = end;
                 at < line.size() && before.pixel(line[at]) != after.pixel(line[at]); ++at) {
                ++marked;
            }
            if (marked < 2) {
                std::fprintf(stderr, "%s side %d: a focus mark of %d device pixels\n",
                             qPrintable(focused->objectName()), static_cast<int>(side), marked);
                ++faults;
            }
        }
        if (std::adjacent_find(thicknesses.begin(), thicknesses.end(), std::not_equal_to<>()) !=
                thicknesses.end() ||
            thicknesses.front() == 0) {
            std::fprintf(stderr, "%s: outline of %d, %d, %d, %d device pixels\n",
                         qPrintable(focused->objectName()), thicknesses[0], thicknesses[1],
                         thicknesses[2], thicknesses[3]);
            ++faults;
        }
    }
    return buttons.size() == 6 && faults == 0;
}

// Each button's outline is as many device pixels thick on all four sides, and the keyboard's
// focus adds a mark of at least two device pixels inside it on every side, also on the 11 x 17
// arrow buttons.
TEST(DisplayScale, OutlinesAreEquallyThickOnEverySideAndTheFocusMarkIsTwoPixelsWide) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Scale& scale : kScales) {
        EXPECT_EXIT(std::_Exit(outlinesEvenAndFocusMarked(scale.factor) ? 0 : 1),
                    ::testing::ExitedWithCode(0), "")
            << scale.percent << " %";
    }
}

} // namespace
} // namespace kelmora
