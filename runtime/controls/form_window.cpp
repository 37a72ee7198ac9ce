// SPDX-License-Identifier: MIT
#include "runtime/controls/form_window.h"

#include "imaging/icon_images.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace kelmora {
namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

FormWindow::FormWindow() {
    // Closing a window destroys it with its controls; the quit rule then ends the loop.
    setAttribute(Qt::WA_DeleteOnClose);
    applyFlags();
}

bool FormWindow::resizable() const {
    return borderStyle_ == 1 || borderStyle_ == 3 || borderStyle_ == 5;
}

void FormWindow::setFrameSetting(Setting setting, int value) {
    switch (setting) {
    case Setting::BorderStyle:
        borderStyle_ = value;
        applyFlags();
        setClientSize(size()); // fixed, or no longer fixed, at the size it has
        return;
    case Setting::ControlBox:
        controlBox_ = value != 0;
        break;
    case Setting::MaximizeButton:
        maximizeButton_ = value != 0;
        break;
    case Setting::MinimizeButton:
        minimizeButton_ = value != 0;
        break;
    case Setting::EscCloses:
        escCloses_ = value != 0;
        return;
    case Setting::ShowInTaskbar:
        showInTaskbar_ = value != 0;
        break;
    case Setting::AlwaysOnTop:
        alwaysOnTop_ = value != 0;
        break;
    }
    applyFlags();
}

void FormWindow::applyFlags() {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    flags |= borderStyle_ == 0 ? Qt::FramelessWindowHint : Qt::WindowTitleHint;
    if (controlBox_) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (minimizeButton_) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        // A maximise button only works on a frame that can be resized.
        if (maximizeButton_ && resizable()) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    // Tool windows (styles 3 and 4) and windows kept out of the taskbar.
    if (borderStyle_ == 3 || borderStyle_ == 4 || !showInTaskbar_) {
        flags |= Qt::Tool;
    }
    if (alwaysOnTop_) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible) {
        show();
    }
}

void FormWindow::setClientSize(const QSize& size) {
    if (resizable()) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(size);
    } else {
        setFixedSize(size);
    }
}

void FormWindow::setIconFile(const QByteArray& bytes) {
    // Decoded here rather than by Qt's image reader, which would first look through its image
    // format plug-ins and load one, at every start.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    QIcon icon;
    for (const imaging::Picture& picture :
         imaging::decodeIconImages({data, static_cast<std::size_t>(bytes.size())})) {
        QImage image(picture.width, picture.height, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height; ++y) {
            std::copy_n(picture.row(y), picture.width,
                        reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    setWindowIcon(icon);
}

void FormWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A fixed frame is never maximised, whatever asks for it (a caption double-click, a window
    // manager that ignores the size hints). Wayland has its own way out, below.
    if (event->type() == QEvent::WindowStateChange && !resizable() && !onWayland() &&
        windowState().testFlag(Qt::WindowMaximized)) {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setFixedSize(minimumSize());
    }
}

// A Wayland compositor that maximises a window (Qt's own title bar offers it even to a fixed one)
// ends the connection when the next frame has any other size. So the frame gives up its fixed
// size as soon as the maximised state is asked for, asks to be restored once the compositor has
// maximised it, and is fixed at its size again once restored: a moment at full size, never a
// lost window.
void FormWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (onWayland() && windowHandle() != nullptr) {
        connect(windowHandle(), &QWindow::windowStateChanged, this,
                &FormWindow::yieldToTheMaximisedState, Qt::UniqueConnection);
    }
}

void FormWindow::yieldToTheMaximisedState(Qt::WindowState state) {
    if (state == Qt::WindowMaximized && !resizable() && !leavingMaximised_) {
        leavingMaximised_ = size();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!leavingMaximised_) {
        return;
    }
    if (windowState().testFlag(Qt::WindowMaximized)) {
        // Only a state the compositor has applied can be left: ask after this frame.
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); },
            Qt::QueuedConnection);
    } else {
        setFixedSize(*std::exchange(leavingMaximised_, std::nullopt));
    }
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (escCloses_ && event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kelmora
