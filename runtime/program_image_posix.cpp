// SPDX-License-Identifier: MIT
#include "runtime/program_image.h"

#include <cstdint>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string_view>
#include <vector>

namespace kelmora::program_image {
namespace {

// A half-open interval [begin, end) of addresses covered by one loaded segment.
struct Range {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// Filled once, inside the call_once guarded by g_recorded, and only read after that. contains()
// calls record() first, so it never scans a vector that is still being filled.
std::vector<Range> g_ranges;
std::once_flag g_recorded;

// The module that holds this code: the executable when the run time is linked statically.
const char* ownModuleName() {
    Dl_info info{};
    // The address of a static in this module tells dladdr which loaded object to name. When dladdr
    // fails the result is null, and then only the executable is recorded.
    static const int anchor = 0;
    return dladdr(&anchor, &info) != 0 ? info.dli_fname : nullptr;
}

// dl_iterate_phdr calls this once per loaded object, and returning 0 keeps the walk going. The
// main program comes with a null or empty name, so it is always kept, along with the object whose
// path equals ownModule. Each PT_LOAD segment is shifted by the object's load base.
int collect(dl_phdr_info* info, std::size_t, void* ownModule) {
    const bool isExecutable = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    const char* own = static_cast<const char*>(ownModule);
    const bool isOwnModule =
        own != nullptr && info->dlpi_name != nullptr && std::string_view(info->dlpi_name) == own;
    if (!isExecutable && !isOwnModule) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD) {
            const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
            // p_memsz, not the file size, so the zero-filled tail of a data segment also counts as
            // inside the image.
            g_ranges.push_back({begin, begin + segment.p_memsz});
        }
    }
    return 0;
}

} // namespace

void record() {
    std::call_once(g_recorded,
                   [] { dl_iterate_phdr(&collect, const_cast<char*>(ownModuleName())); });
}

// A linear scan over the recorded segments; an address in none of them gives false.
bool contains(const void* address) {
    record();
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    for (const Range& range : g_ranges) {
        if (value >= range.begin && value < range.end) {
            return true;
        }
    }
    return false;
}

} // namespace kelmora::program_image
