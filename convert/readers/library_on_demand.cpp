// SPDX-License-Identifier: MIT
#include "convert/readers/library_on_demand.h"

#include <dlfcn.h>

namespace kelmora::convert {

// Only the first call runs dlopen, even across threads; a failed open is never retried, so later
// calls keep returning false.
bool LibraryOnDemand::load() {
    std::call_once(loading_, [this] { handle_ = ::dlopen(file_, RTLD_NOW | RTLD_LOCAL); });
    return handle_ != nullptr;
}

// Goes through load(), so an unloadable library gives null, which KELMORA_FORWARD turns into its
// fallback.
void* LibraryOnDemand::symbol(const char* name) {
    return load() ? ::dlsym(handle_, name) : nullptr;
}

} // namespace kelmora::convert
