// SPDX-License-Identifier: MIT
// The top-level window of a design: its frame, icon and keyboard settings.
#pragma once

#include <QWidget>
#include <optional>

namespace kelmora {

class FormWindow : public QWidget {
    Q_OBJECT
public:
    // The window settings that shape the frame or its keys.
    enum class Setting {
        BorderStyle,
        ControlBox,
        MaximizeButton,
        MinimizeButton,
        EscCloses,
        ShowInTaskbar,
        AlwaysOnTop,
    };

    FormWindow();

    void setFrameSetting(Setting setting, int value);
    // The icon from the bytes of an icon file: every image of it, for every size asked for.
    void setIconFile(const QByteArray& bytes);
    // Sizes the client area, fixed unless the border style lets the user resize; a change of
    // border style fixes or frees the size the window has.
    void setClientSize(const QSize& size);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFlags();
    bool resizable() const;
    void yieldToTheMaximisedState(Qt::WindowState state);

    int borderStyle_ = 2;
    bool controlBox_ = true;
    bool maximizeButton_ = true;
    bool minimizeButton_ = true;
    bool escCloses_ = false;
    bool showInTaskbar_ = true;
    bool alwaysOnTop_ = false;
    // On Wayland, a fixed frame that was maximised all the same: its size to come back to.
    std::optional<QSize> leavingMaximised_;
};

} // namespace kelmora
