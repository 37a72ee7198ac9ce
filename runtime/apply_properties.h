// SPDX-License-Identifier: MIT
// The one path by which a property value reaches a control, at load and on every write, in the
// manner of Qt's form builder.
#pragma once

#include "runtime/property_table.h"
#include "runtime/runtime_state.h"

#include <map>

namespace kelmora {

// Keeps the value (unless the widget owns it) and pushes it to the live widget.
void applyProperty(LoadedControl& control, const PropertyDef& property, StoredValue value);

// Every property of a newly built control, its design value or else the kind's initial value,
// each applied as a write would apply it. Its visibility is only kept: applyVisibility shows
// the control once whatever must come first is done.
void applyProperties(LoadedControl& control, const std::map<int, StoredValue>& designed);

// Applies the kept visibility, as a write of it would.
void applyVisibility(LoadedControl& control);

// The value a read gives: the live widget's where the table reads it from there, else the kept
// one.
StoredValue currentValue(LoadedControl& control, const PropertyDef& property);

} // namespace kelmora
