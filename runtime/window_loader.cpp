// SPDX-License-Identifier: MIT
// LoadWindow: turns a stored design into a live window with its controls.
#include "runtime/apply_properties.h"
#include "runtime/controls/control_factory.h"
#include "runtime/controls/form_window.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"
#include "runtime/start_place.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace kelmora {
namespace {

const WindowDesign* designOf(WindowId identity) {
    for (const WindowDesign& design : runtimeState().designs) {
        if (design.identity == identity) {
            return &design;
        }
    }
    return nullptr;
}

std::int32_t designedNumber(const std::map<int, StoredValue>& properties, int number) {
    const auto found = properties.find(number);
    const auto* word =
        found != properties.end() ? std::get_if<std::int32_t>(&found->second) : nullptr;
    return word != nullptr ? *word : 0;
}

// Where the window starts, by its start position: 0 as designed, 1 centred by the outer size of
// the design in the primary screen's available area, wherever that screen lies (2 and 3 act when
// it is shown).
QPoint startPlace(const WindowDesign& design, std::int32_t startPosition) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (startPosition != 1 || screen == nullptr) {
        return design.place;
    }
    return centredIn(screen->availableGeometry(), design.outerSize);
}

Qt::WindowState startState(std::int32_t startPosition) {
    switch (startPosition) {
    case 2:
        return Qt::WindowMinimized;
    case 3:
        return Qt::WindowMaximized;
    default:
        return Qt::WindowNoState;
    }
}

// The quit rule: the last window gone while the loop runs ends the loop with code 0.
void forgetWindow(WindowId identity) {
    RuntimeState& state = runtimeState();
    state.windows.erase(identity);
    if (state.windows.empty() && state.loopRunning) {
        QCoreApplication::exit(0);
    }
}

QWidget* containerOf(const ControlDesign& control, const LoadedWindow& window) {
    for (const LoadedControl& candidate : window.controls) {
        if (candidate.design != nullptr && candidate.design->name == control.parentName) {
            return candidate.widget;
        }
    }
    return window.widget;
}

// The design's values by property number: its place, size, visibility and text where the
// kind takes them, then its numbered properties.
std::map<int, StoredValue> designedValues(ControlKind kind, const QPoint& place, const QSize& size,
                                          const QString& text, bool visible,
                                          const std::map<int, StoredValue>& properties) {
    std::map<int, StoredValue> values = properties;
    values[property::Left] = place.x();
    values[property::Top] = place.y();
    values[property::Width] = size.width();
    values[property::Height] = size.height();
    values[property::Visible] = visible ? 1 : 0;
    for (const PropertyDef& property : kindProperties(kind)) {
        if (property.fromDesignText) {
            values.try_emplace(property.number, text.toUtf8());
        }
    }
    return values;
}

void buildControls(LoadedWindow& window) {
    const auto& controls = window.design->controls;
    window.controls.resize(controls.size());
    // Created in the reverse of the design order, so each container exists before its children.
    for (std::size_t i = controls.size(); i-- > 0;) {
        LoadedControl& control = window.controls[i];
        control.design = &controls[i];
        control.kind = controls[i].kind;
        control.identity = controls[i].identity;
        control.widget = createControlWidget(controls[i], containerOf(controls[i], window));
        control.widget->setAccessibleName(controls[i].accessibleName);
        control.widget->setAccessibleDescription(controls[i].accessibleDescription);
        applyProperties(control, designedValues(control.kind, controls[i].place, controls[i].size,
                                                controls[i].text, controls[i].visible,
                                                controls[i].properties));
    }
    // Stacked in the design order: the first of the list ends on top of its siblings.
    for (std::size_t i = controls.size(); i-- > 0;) {
        window.controls[i].widget->raise();
    }
    for (LoadedControl& control : window.controls) {
        applyVisibility(control);
    }
}

// Event bindings are made once the whole tree exists, so no handler runs on a half-built window.
void bindEvents(const LoadedWindow& window) {
    for (const LoadedControl& control : window.controls) {
        const auto clicked = control.design->events.find(kClickedEvent);
        auto* button = qobject_cast<QAbstractButton*>(control.widget.data());
        if (clicked != control.design->events.end() && button != nullptr) {
            QObject::connect(button, &QAbstractButton::clicked, button, clicked->second);
        }
    }
}

} // namespace

void LoadWindow(WindowId identity) {
    RuntimeState& state = runtimeState();
    if (LoadedWindow* loaded = loadedWindow(identity)) {
        applyProperty(loaded->self, *findProperty(ControlKind::Window, property::Visible), 1);
        loaded->widget->activateWindow();
        return;
    }
    const WindowDesign* design = designOf(identity);
    if (design == nullptr) {
        RaiseFatalError("载入启动窗口失败");
    }
    // A top-level window belongs to Qt: WA_DeleteOnClose destroys it when it is closed.
    auto* widget = new FormWindow();
    widget->setObjectName(design->name);

    QObject::connect(widget, &QObject::destroyed, [identity] { forgetWindow(identity); });

    LoadedWindow& window = state.windows[identity];
    window.design = design;
    window.widget = widget;
    window.self.kind = ControlKind::Window;
    window.self.identity = identity;
    window.self.widget = widget;
    // The start position is a design setting: it places the window now and sets the state it is
    // first shown in, whatever is written to it meanwhile.
    const std::int32_t startPosition = designedNumber(design->properties, form::StartPosition);
    // A window's size is its client area; the design's outer size only serves to centre it.
    applyProperties(window.self,
                    designedValues(ControlKind::Window, startPlace(*design, startPosition),
                                   design->clientSize, design->text, design->visible,
                                   design->properties));
    buildControls(window);
    bindEvents(window);

    if (const auto created = design->events.find(kCreatedEvent); created != design->events.end()) {
        created->second();
    }
    // The handler may have closed the window; only a window that is still there is shown.
    LoadedWindow* stillLoaded = loadedWindow(identity);
    if (stillLoaded == nullptr || !stillLoaded->widget) {
        return;
    }
    const auto* visible = std::get_if<std::int32_t>(&stillLoaded->self.values[property::Visible]);
    if (visible != nullptr && *visible != 0) {
        stillLoaded->widget->setWindowState(startState(startPosition));
        applyVisibility(stillLoaded->self);
        stillLoaded->widget->raise();
        stillLoaded->widget->activateWindow();
    }
}

} // namespace kelmora
