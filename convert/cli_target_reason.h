// SPDX-License-Identifier: MIT
// Why a TARGET could not be written. ConvertImageFile answers only that it was not, so the
// reason is looked for afterwards, the way its safe replacement would have met it.
#pragma once

#include <string>

namespace kelmora::cli {

std::string targetFailureReason(const std::string& target);

} // namespace kelmora::cli
