// SPDX-License-Identifier: MIT
// Landlock, as a confined conversion uses it: every file-system and network right the kernel
// knows is taken away, except writing new files into the folders the run writes into (and, where
// a target may be written in place, into the temporary folder for its scratch file).
#pragma once

#include <string>
#include <vector>

namespace kelmora::cli {

struct FileSystemRules {
    // Folders whose trees take new files, replacements by rename and writes into files there.
    std::vector<std::string> writable;
    // Where a target written in place gathers its new content first (read back, so readable too);
    // empty where no target can be written in place.
    std::string scratch;
    // Read and even run anything: only for sanitizer builds, whose run time reads /proc and
    // starts its symbolizer.
    bool readAnything = false;
};

struct LandlockOutcome {
    // The ABI version applied; 0 where the kernel offers no Landlock (or it is turned off).
    int abi = 0;
    // Where the kernel offers it but it could not be applied: why (errno).
    int error = 0;
};

// Restricts the calling thread and the threads it starts from then on. Needs no_new_privs set.
LandlockOutcome restrictFileSystem(const FileSystemRules& rules);

} // namespace kelmora::cli
