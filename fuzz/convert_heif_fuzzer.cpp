// SPDX-License-Identifier: MIT
#include "fuzz/convert_fuzzer.h"

// libheif's dav1d decoder leaves 40 bytes of libdav1d behind for some damaged AV1 data
// (fuzz/regressions/convert_heif-leak-in-libdav1d.avif); our own allocations are never suppressed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdav1d.so\n";
}

KELMORA_CONVERT_FUZZER(acceptHeif)
