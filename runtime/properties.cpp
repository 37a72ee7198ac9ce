// SPDX-License-Identifier: MIT
// ReadProperty and WriteProperty: controls addressed by window and control identity, properties
// by number, through the kind's table.
#include "runtime/apply_properties.h"
#include "runtime/property_table.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"

namespace kelmora {
namespace {

// The window is looked up first and the control inside it second. A fatal error with its own
// message is raised if either lookup fails.
LoadedControl& resolve(WindowId window, ControlId control) {
    LoadedWindow* loaded = loadedWindow(window);
    if (loaded == nullptr) {
        RaiseFatalError("未载入欲访问窗口组件所在的窗口");
    }
    LoadedControl* found = loaded->find(control);
    if (found == nullptr) {
        RaiseFatalError("指定窗口或窗口组件不存在或尚未载入");
    }
    return *found;
}

// A kind's own properties need the control's live window.
void requireLiveWindow(const LoadedControl& control, int number) {
    // Common properties, numbered below kFirstKindProperty, work on a control without a widget. A
    // kind's own property on such a control raises a fatal error.
    if (number >= kFirstKindProperty && !control.widget) {
        RaiseFatalError("指定窗口尚未载入");
    }
}

// The caller's value in the property's stored form; nothing when the forms do not match.
std::optional<StoredValue> toStored(const PropertyDef& property, const PropertyValue& value) {
    // A value of the wrong variant alternative gives nullopt. Number words are clamped by the
    // property's rule, Truth turns any nonzero word into 1 (5 becomes 1), a null Text becomes an
    // empty array, and Bytes copies the block's bytes.
    switch (property.form) {
    case ValueForm::Number:
        if (const auto* word = std::get_if<std::int32_t>(&value)) {
            return clampedNumber(property, *word);
        }
        return std::nullopt;
    case ValueForm::Truth:
        if (const auto* word = std::get_if<std::int32_t>(&value)) {
            return *word != 0 ? 1 : 0;
        }
        return std::nullopt;
    case ValueForm::Text:
        if (const auto* text = std::get_if<Text>(&value)) {
            return *text == nullptr ? QByteArray() : QByteArray(*text);
        }
        return std::nullopt;
    case ValueForm::Bytes:
        if (const auto* block = std::get_if<ByteBlock>(&value)) {
            const auto bytes = BlockBytes(*block);
            return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// For Text and Bytes, a stored value that is not a byte array gives empty text or an empty block.
// For the number forms, a stored value that is not a word reads as 0.
PropertyValue toCallerValue(const PropertyDef& property, const StoredValue& stored) {
    const auto* bytes = std::get_if<QByteArray>(&stored);
    switch (property.form) {
    case ValueForm::Text:
        return MakeText(bytes != nullptr ? std::string_view(bytes->constData(), bytes->size())
                                         : std::string_view());
    case ValueForm::Bytes:
        return MakeByteBlock(
            bytes != nullptr ? std::span(reinterpret_cast<const std::uint8_t*>(bytes->constData()),
                                         static_cast<std::size_t>(bytes->size()))
                             : std::span<const std::uint8_t>());
    default: {
        const auto* word = std::get_if<std::int32_t>(&stored);
        return word != nullptr ? *word : 0;
    }
    }
}

} // namespace

// The member argument is ignored. An unknown property number reads as 0 rather than raising an
// error.
PropertyValue ReadProperty(WindowId window, ControlId control, int number, int /*member*/) {
    LoadedControl& target = resolve(window, control);
    requireLiveWindow(target, number);
    const PropertyDef* property = findProperty(target.kind, number);
    if (property == nullptr) {
        return std::int32_t{0};
    }
    return toCallerValue(*property, currentValue(target, *property));
}

// Writes are dropped without any error when the number is unknown, the property is read-only, or
// the value has the wrong form. Only a converted value reaches applyProperty.
void WriteProperty(WindowId window, ControlId control, int number, int /*member*/,
                   PropertyValue value, std::uint32_t /*secondWord*/) {
    LoadedControl& target = resolve(window, control);
    requireLiveWindow(target, number);
    const PropertyDef* property = findProperty(target.kind, number);
    if (property == nullptr || property->readOnly) {
        return;
    }
    std::optional<StoredValue> stored = toStored(*property, value);
    if (!stored) {
        return;
    }
    // The stored value is moved, so byte arrays reach applyProperty without a second copy here.
    applyProperty(target, *property, std::move(*stored));
}

} // namespace kelmora
