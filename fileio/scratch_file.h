// SPDX-License-Identifier: MIT
// A file without a name in the temporary folder, for content that must be held on disk for a
// while (standard input that the readers must seek in, a JPEG before it goes in place). It is
// gone when its descriptor is closed, whatever ends the process.
#pragma once

#include "fileio/file_descriptor.h"

#include <string>

namespace kelmora::fileio {

// TMPDIR, else the system's temporary folder.
std::string temporaryFolder();

// Opened for reading and writing; invalid with errno set when the folder takes no file.
FileDescriptor scratchFile();

} // namespace kelmora::fileio
