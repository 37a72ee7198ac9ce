// SPDX-License-Identifier: MIT
// Writing new content into an existing file itself, for the files that a new file renamed over
// them would change in more than their bytes.
#pragma once

#include "fileio/file_failure.h"

#include <sys/stat.h>

namespace kelmora::fileio {

// Whether a new file in its place would lose what the old one is beyond its bytes: other
// names (hard links), extended attributes or an ACL.
bool carriesMoreThanItsBytes(int fd, const struct stat& info);

// Overwrites `target` with the whole of `content`. The new length is reserved first, so that
// a full disk is found before a byte of the old file changes; then the content is written from
// the start, the file cut to its length and flushed. A failure after the reservation (an I/O
// error, say) can leave a file that mixes old and new bytes.
FileFailure overwriteInPlace(int target, int content);

} // namespace kelmora::fileio
