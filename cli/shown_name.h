// SPDX-License-Identifier: MIT
// A file name as a message shows it: as it stands, unless it holds a control character or bytes
// that are not UTF-8, which would split the line, move the terminal's cursor or forge a line of
// their own. Such a name is quoted as coreutils' shell-escape style quotes it, so that it can be
// pasted back into a shell: 'a'$'\n''b'.
#pragma once

#include <string>
#include <string_view>

namespace kelmora::cli {

std::string shownName(std::string_view name);

} // namespace kelmora::cli
