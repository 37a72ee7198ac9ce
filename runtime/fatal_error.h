// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kelmora {

// The text of the fatal error box for a message.
std::string fatalErrorText(std::string_view message);

} // namespace kelmora
