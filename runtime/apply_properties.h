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

// Every property of a newly built control: its design value, else the kind's initial value.
// The common ones (place, size, visibility) are only kept: the widget was built with them.
void applyProperties(LoadedControl& control, const std::map<int, StoredValue>& designed);

} // namespace kelmora
