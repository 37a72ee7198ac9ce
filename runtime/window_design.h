// SPDX-License-Identifier: MIT
// A window design: the control tree, places, texts, settings and event bindings of one window,
// as stored with the program and validated at start-up.
#pragma once

#include "imaging/outcome.h"
#include "runtime/control_kind.h"
#include "runtime/property_table.h"
#include "runtime/runtime.h"

#include <QJsonObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace kelmora {

struct ControlDesign {
    QString name; // the identifier the program's code knows it by
    ControlKind kind = ControlKind::Button;
    ControlId identity = 0;
    QString parentName; // empty: the window itself
    QPoint place;
    QSize size;
    QString text;
    // What assistive technology says of the control; never shown on the window.
    QString accessibleName;
    QString accessibleDescription;
    bool visible = true;
    std::map<int, StoredValue> properties; // design values by property number
    std::map<int, Routine> events;         // event number -> handler
};

struct WindowDesign {
    QString name;
    WindowId identity = 0;
    QString text;
    QPoint place;
    QSize outerSize;
    QSize clientSize;
    bool visible = true;
    std::map<int, StoredValue> properties;
    std::map<int, Routine> events;
    std::vector<ControlDesign> controls; // design order: the first is topmost among siblings
};

// Parses and validates one design. Handler names resolve through the given table. Refused,
// with the reason, when the bytes do not parse or the design does not hold together.
imaging::Outcome<WindowDesign> parseWindowDesign(const QByteArray& json,
                                                 std::span<const HandlerBinding> handlers);

// Event numbers of the kinds that have events.
inline constexpr int kCreatedEvent = 0; // window
inline constexpr int kClickedEvent = 0; // button

} // namespace kelmora
