// SPDX-License-Identifier: MIT
// Numbered control properties: one table per kind of control, plus the eight common ones.
#pragma once

#include "runtime/control_kind.h"

#include <QByteArray>
#include <QJsonValue>
#include <optional>
#include <span>
#include <variant>

class QWidget;

namespace kelmora {

// A property's value as a control keeps it: a 32-bit word, or bytes (texts and byte blocks).
using StoredValue = std::variant<std::int32_t, QByteArray>;

enum class ValueForm { Number, Truth, Text, Bytes };

// The range a written number is held to.
enum class Clamp { None, Position, Size };

struct PropertyDef {
    int number;
    const char* name; // the identifier used in window designs
    ValueForm form;
    std::int32_t initialNumber = 0;
    // Pushes a stored value to the live widget; nullptr when the value is only kept.
    void (*apply)(QWidget& widget, const StoredValue& value) = nullptr;
    // Reads the value from the live widget; nullptr when the stored value is the answer.
    StoredValue (*readLive)(const QWidget& widget) = nullptr;
    bool readOnly = false;
    Clamp clamp = Clamp::None;
    // Starts from the design's text when the design gives it no value of its own.
    bool fromDesignText = false;
    // The live widget is the value's one owner: the run time keeps no copy beside it.
    bool heldByWidget = false;
};

// Properties 0 to 7, the same for every kind.
std::span<const PropertyDef> commonProperties();
// The kind's own properties, 8 and up.
std::span<const PropertyDef> kindProperties(ControlKind kind);

const PropertyDef* findProperty(ControlKind kind, int number);
const PropertyDef* findProperty(ControlKind kind, const QString& name);

// The value a design gives a property: numbers (or "0x..." strings), truth values, texts, and
// for byte properties the name of a picture resource (":/pictures/NAME"). Nothing when the JSON
// value does not fit the property's form or the resource is missing.
std::optional<StoredValue> designValue(const PropertyDef& property, const QJsonValue& json);

StoredValue initialValue(const PropertyDef& property);

inline constexpr std::int32_t kPositionLimit = 32627;

// A number as the property keeps it: positions and sizes held to their ranges.
std::int32_t clampedNumber(const PropertyDef& property, std::int32_t value);

} // namespace kelmora
