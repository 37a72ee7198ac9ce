// SPDX-License-Identifier: MIT
#include "runtime/window_design.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace kelmora {
namespace {

using imaging::failed;
using imaging::Outcome;

struct KindName {
    const char* name;
    ControlKind kind;
};

// These are the names a design's "kind" field may hold; "window" is accepted only at the root, as
// controlOf refuses it for controls.
constexpr KindName kKinds[] = {
    {"window", ControlKind::Window}, {"groupBox", ControlKind::GroupBox},
    {"canvas", ControlKind::Canvas}, {"pictureBox", ControlKind::PictureBox},
    {"button", ControlKind::Button}, {"commonDialog", ControlKind::CommonDialog},
};

struct EventName {
    ControlKind kind;
    const char* name;
    int number;
};

// These are the events each kind offers; a kind missing here takes no events. Both numbers are 0,
// so an event number is unique only within its kind.
constexpr EventName kEvents[] = {
    {ControlKind::Window, "created", kCreatedEvent},
    {ControlKind::Button, "clicked", kClickedEvent},
};

// The match is exact and case-sensitive; an unknown name gives an empty optional.
std::optional<ControlKind> kindNamed(const QString& name) {
    for (const KindName& entry : kKinds) {
        if (name == QLatin1String(entry.name)) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

// Identities are hexadecimal strings, e.g. "1A" gives 26; a non-string reads as empty and fails,
// as do zero, unparsable text and values above 0xFFFFFFFF.
std::optional<std::uint32_t> identityOf(const QJsonValue& value) {
    bool ok = false;
    const qulonglong number = value.toString().toULongLong(&ok, 16);
    if (!ok || number == 0 || number > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

// A point is a two-element array of JSON numbers, e.g. [10, 20] gives (10, 20); any other form is
// refused.
std::optional<QPoint> pointOf(const QJsonValue& value) {
    const QJsonArray pair = value.toArray();
    if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble()) {
        return std::nullopt;
    }
    return QPoint(pair[0].toInt(), pair[1].toInt());
}

// A size has the same form as a point; a negative width or height is refused, but zero is allowed.
std::optional<QSize> sizeOf(const QJsonValue& value) {
    const std::optional<QPoint> pair = pointOf(value);
    if (!pair || pair->x() < 0 || pair->y() < 0) {
        return std::nullopt;
    }
    return QSize(pair->x(), pair->y());
}

// Resolves {"eventName": "handlerName"} for a kind; fails on unknown events or handlers.
Outcome<std::map<int, Routine>> eventsOf(const QJsonValue& value, ControlKind kind,
                                         std::span<const HandlerBinding> handlers) {
    std::map<int, Routine> events;
    // An absent "events" key means no bindings; any other non-object is a fault.
    if (value.isUndefined()) {
        return events;
    }
    if (!value.isObject()) {
        return failed("\"events\" is not an object");
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The key must name an event of this control's kind; one unknown key refuses the whole
        // design.
        const EventName* event = nullptr;
        for (const EventName& candidate : kEvents) {
            if (candidate.kind == kind && it.key() == QLatin1String(candidate.name)) {
                event = &candidate;
            }
        }
        if (event == nullptr) {
            return failed("an event that this kind of control does not have");
        }
        // A non-string handler value reads as empty; its UTF-8 name is compared byte for byte with
        // each binding, and if several bindings match, the last one wins.
        const QByteArray handlerName = it.value().toString().toUtf8();
        Routine routine = nullptr;
        for (const HandlerBinding& binding : handlers) {
            if (binding.name == std::string_view(handlerName.constData(), handlerName.size())) {
                routine = binding.routine;
            }
        }
        if (routine == nullptr) {
            return failed("an event bound to a handler the program does not have");
        }
        // Keyed by event number, so each event has one handler.
        events[event->number] = routine;
    }
    return events;
}

// Design values by property identifier, checked against the kind's table.
Outcome<std::map<int, StoredValue>> propertiesOf(const QJsonValue& value, ControlKind kind) {
    std::map<int, StoredValue> properties;
    if (value.isUndefined()) {
        return properties;
    }
    if (!value.isObject()) {
        return failed("\"properties\" is not an object");
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const PropertyDef* property = findProperty(kind, it.key());
        // Property numbers below kFirstKindProperty cannot be set through "properties", even when
        // the kind's table has them.
        if (property == nullptr || property->number < kFirstKindProperty) {
            return failed("a property this kind of control does not have");
        }
        // designValue turns the JSON into the property's stored form, or gives nothing.
        std::optional<StoredValue> stored = designValue(*property, it.value());
        if (!stored) {
            return failed("a property value of the wrong form, or a missing picture resource");
        }
        properties[property->number] = std::move(*stored);
    }
    return properties;
}

// Every check runs before any field is copied, in a fixed order (kind, then identity, place and
// size, name, events, properties), so the first fault found names the refusal.
Outcome<ControlDesign> controlOf(const QJsonObject& object,
                                 std::span<const HandlerBinding> handlers) {
    ControlDesign control;
    const std::optional<ControlKind> kind = kindNamed(object.value("kind").toString());
    const std::optional<std::uint32_t> identity = identityOf(object.value("identity"));
    const std::optional<QPoint> place = pointOf(object.value("place"));
    const std::optional<QSize> size = sizeOf(object.value("size"));
    // Only the root may be a window.
    if (!kind || *kind == ControlKind::Window) {
        return failed("a control of no known kind");
    }
    if (!identity || !place || !size) {
        return failed("a control without a valid identity, place or size");
    }
    if (!object.value("name").isString() || object.value("name").toString().isEmpty()) {
        return failed("a control without a name");
    }
    auto events = eventsOf(object.value("events"), *kind, handlers);
    if (!events) {
        return events.refusal();
    }
    auto properties = propertiesOf(object.value("properties"), *kind);
    if (!properties) {
        return properties.refusal();
    }
    control.name = object.value("name").toString();
    control.kind = *kind;
    control.identity = *identity;
    // A missing or non-string parent reads as empty, which means the window itself; treeFault
    // treats the window's own name the same way.
    control.parentName = object.value("parent").toString();
    control.place = *place;
    control.size = *size;
    control.text = object.value("text").toString();
    control.accessibleName = object.value("accessibleName").toString();
    control.accessibleDescription = object.value("accessibleDescription").toString();
    // When the value is absent or not a boolean, the control is visible.
    control.visible = object.value("visible").toBool(true);
    control.properties = std::move(*properties);
    control.events = std::move(*events);
    return control;
}

// Every parent must be a container that the reverse design order creates before its child.
// Gives the reason when the tree does not hold together, or nullptr.
const char* treeFault(const WindowDesign& window) {
    // The sets are seeded with the window's own name and identity, so no control can reuse those
    // either.
    QSet<QString> names{window.name};
    QSet<std::uint32_t> identities{window.identity};
    for (const ControlDesign& control : window.controls) {
        if (names.contains(control.name) || identities.contains(control.identity)) {
            return "two controls share a name or an identity";
        }
        names.insert(control.name);
        identities.insert(control.identity);
    }
    // Each child with a named parent needs that parent later in the list, since controls are
    // created last to first, and the parent must be of a container kind. E.g. [button in "box",
    // groupBox "box"] passes; with the two swapped, the button fails.
    for (std::size_t i = 0; i < window.controls.size(); ++i) {
        const ControlDesign& child = window.controls[i];
        if (child.parentName.isEmpty() || child.parentName == window.name) {
            continue;
        }
        bool parentCreatedFirst = false;
        for (std::size_t j = i + 1; j < window.controls.size(); ++j) {
            const ControlDesign& parent = window.controls[j];
            // Names are unique by now, so at most one control matches; finding no match also
            // fails.
            if (parent.name == child.parentName) {
                parentCreatedFirst = isContainerKind(parent.kind);
            }
        }
        if (!parentCreatedFirst) {
            return "a control whose parent is not a container listed after it";
        }
    }
    return nullptr;
}

} // namespace

Outcome<WindowDesign> parseWindowDesign(const QByteArray& json,
                                        std::span<const HandlerBinding> handlers) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Malformed JSON and a top level that is not an object both fail.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return failed("not a JSON object");
    }
    const QJsonObject root = document.object();
    WindowDesign window;
    const std::optional<std::uint32_t> identity = identityOf(root.value("identity"));
    const std::optional<QPoint> place = pointOf(root.value("place"));
    const std::optional<QSize> outerSize = sizeOf(root.value("size"));
    const std::optional<QSize> clientSize = sizeOf(root.value("clientSize"));
    if (root.value("kind").toString() != QLatin1String("window")) {
        return failed("the root is not a window");
    }
    // A non-string name reads as empty and fails here too; both the outer and the client sizes are
    // required.
    if (!identity || !place || !outerSize || !clientSize ||
        root.value("name").toString().isEmpty()) {
        return failed("a window without a valid identity, name, place or size");
    }
    if (!root.value("controls").isArray()) {
        return failed("\"controls\" is not an array");
    }
    auto events = eventsOf(root.value("events"), ControlKind::Window, handlers);
    if (!events) {
        return events.refusal();
    }
    auto properties = propertiesOf(root.value("properties"), ControlKind::Window);
    if (!properties) {
        return properties.refusal();
    }
    window.name = root.value("name").toString();
    window.identity = *identity;
    window.text = root.value("text").toString();
    window.place = *place;
    window.outerSize = *outerSize;
    window.clientSize = *clientSize;
    window.visible = root.value("visible").toBool(true);
    window.properties = std::move(*properties);
    window.events = std::move(*events);
    // A non-object entry becomes an empty object, which then fails for having no known kind.
    for (const QJsonValue& entry : root.value("controls").toArray()) {
        Outcome<ControlDesign> control = controlOf(entry.toObject(), handlers);
        if (!control) {
            return control.refusal();
        }
        window.controls.push_back(std::move(*control));
    }
    // The tree is checked only once every control is parsed, as a parent may come later in the
    // list.
    if (const char* fault = treeFault(window)) {
        return failed(fault);
    }
    return window;
}

} // namespace kelmora
