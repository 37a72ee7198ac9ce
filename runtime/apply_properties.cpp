// SPDX-License-Identifier: MIT
#include "runtime/apply_properties.h"

namespace kelmora {

void applyProperty(LoadedControl& control, const PropertyDef& property, StoredValue value) {
    if (property.heldByWidget && control.widget) {
        control.values.erase(property.number);
        if (property.apply != nullptr) {
            property.apply(*control.widget, value);
        }
        return;
    }
    control.values[property.number] = std::move(value);
    if (property.apply != nullptr && control.widget) {
        property.apply(*control.widget, control.values[property.number]);
    }
}

void applyProperties(LoadedControl& control, const std::map<int, StoredValue>& designed) {
    auto valueOf = [&designed](const PropertyDef& property) {
        const auto found = designed.find(property.number);
        return found != designed.end() ? found->second : initialValue(property);
    };
    for (const PropertyDef& property : commonProperties()) {
        control.values[property.number] = valueOf(property);
    }
    for (const PropertyDef& property : kindProperties(control.kind)) {
        applyProperty(control, property, valueOf(property));
    }
}

} // namespace kelmora
