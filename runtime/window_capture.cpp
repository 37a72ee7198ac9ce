// SPDX-License-Identifier: MIT
// GetControlWindowHandle and CaptureWindowImage.
#include "imaging/checked_size.h"
#include "runtime/bmp_image.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <map>

namespace kelmora {
namespace {

// Handles are numbers handed out for live widgets; a number is never reused in a run.
struct HandleRegistry {
    std::map<WindowHandle, QPointer<QWidget>> widgets;
    WindowHandle next = 0x10000;

    WindowHandle handleOf(QWidget* widget) {
        for (const auto& [handle, known] : widgets) {
            if (known.data() == widget) {
                return handle;
            }
        }
        widgets[next] = widget;
        return next++;
    }
    QWidget* widgetOf(WindowHandle handle) {
        const auto it = widgets.find(handle);
        return it == widgets.end() ? nullptr : it->second.data();
    }
};

HandleRegistry& registry() {
    static HandleRegistry handles;
    return handles;
}

// 0 or left out: as captured; p > 0: p pixels; -p: p percent (at least 10), to the nearest pixel.
int resultSize(int requested, int captured) {
    if (requested == 0) {
        return captured;
    }
    if (requested > 0) {
        return requested;
    }
    const std::int64_t percent = std::max<std::int64_t>(-static_cast<std::int64_t>(requested), 10);
    return static_cast<int>(
        std::min<std::int64_t>((captured * percent + 50) / 100, imaging::kMaxDimension + 1));
}

} // namespace

WindowHandle GetControlWindowHandle(WindowId window, ControlId control) {
    LoadedWindow* loaded = loadedWindow(window);
    LoadedControl* target = loaded != nullptr ? loaded->find(control) : nullptr;
    if (target == nullptr || !target->widget || target->kind == ControlKind::CommonDialog) {
        RaiseFatalError("指定窗口或窗口组件不存在或尚未载入");
    }
    return registry().handleOf(target->widget);
}

ByteBlock CaptureWindowImage(WindowHandle handle, int width, int height) {
    QImage captured;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (handle == 0) {
        if (screen != nullptr) {
            captured = screen->grabWindow(0).toImage();
        }
    } else if (QWidget* widget = registry().widgetOf(handle)) {
        // The whole rectangle: the widget's own drawing with its children where they stand, at
        // the widget's own size whatever the display's scale, so drawn into an image of one pixel
        // per logical pixel (a grab would give device pixels). The image is filled first so that
        // no uninitialised byte can reach a file; an opaque widget paints over all of it.
        captured = QImage(widget->size(), QImage::Format_RGB32);
        captured.setDevicePixelRatio(1.0);
        captured.fill(Qt::black);
        widget->render(&captured);
    }
    if (captured.isNull()) {
        return nullptr;
    }
    const int w = resultSize(width, captured.width());
    const int h = resultSize(height, captured.height());
    // Nothing for no pixels, nor for a size beyond what any picture may have.
    if (w <= 0 || h <= 0 || !imaging::dimensionsAllowed(w, h)) {
        return nullptr;
    }
    if (w != captured.width() || h != captured.height()) {
        // Averaging on a true-colour display; dropping or repeating pixels on a shallow one.
        const bool averaging = screen == nullptr || screen->depth() > 16;
        captured = captured.scaled(w, h, Qt::IgnoreAspectRatio,
                                   averaging ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    return bmpFileImage(captured);
}

} // namespace kelmora
