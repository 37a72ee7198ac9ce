// SPDX-License-Identifier: MIT
// A write past the file-size limit (`ulimit -f`) raises SIGXFSZ, whose default action ends the
// process in the middle of the write and leaves the new file beside its target. With the signal
// ignored the write fails with EFBIG instead, and the writer's own failure path removes the new
// file and keeps the old one.
#pragma once

namespace kelmora::fileio {

// Called once by each executable at start-up, before any thread starts.
void failWritesPastTheFileSizeLimit();

} // namespace kelmora::fileio
