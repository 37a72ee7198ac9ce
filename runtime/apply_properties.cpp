// SPDX-License-Identifier: MIT
#include "runtime/apply_properties.h"

#include "runtime/runtime.h"

namespace kelmora {
namespace {

// The common properties in the order a new control takes them, visibility aside: the size
// first, so that the kind's own properties work at the control's real size (a canvas with
// AutoRedraw draws its copy at once), the place after them, a window being placed once sized.
constexpr int kSizes[] = {property::Width, property::Height};
constexpr int kPlacesAndTheRest[] = {property::Left, property::Top, property::Tag,
                                     property::Disabled, property::MousePointer};

} // namespace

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
    auto designedValue = [&designed](const PropertyDef& property) {
        const auto found = designed.find(property.number);
        return found != designed.end() ? found->second : initialValue(property);
    };
    auto applyCommon = [&](int number) {
        const PropertyDef& property = *findProperty(control.kind, number);
        applyProperty(control, property, designedValue(property));
    };
    for (const int number : kSizes) {
        applyCommon(number);
    }
    for (const PropertyDef& property : kindProperties(control.kind)) {
        applyProperty(control, property, designedValue(property));
    }
    for (const int number : kPlacesAndTheRest) {
        applyCommon(number);
    }
    control.values[property::Visible] =
        designedValue(*findProperty(control.kind, property::Visible));
}

void applyVisibility(LoadedControl& control) {
    applyProperty(control, *findProperty(control.kind, property::Visible),
                  control.values[property::Visible]);
}

StoredValue currentValue(LoadedControl& control, const PropertyDef& property) {
    return property.readLive != nullptr && control.widget ? property.readLive(*control.widget)
                                                          : control.values[property.number];
}

} // namespace kelmora
