// SPDX-License-Identifier: MIT
// An optional library that the readers load the first time they call it, rather than at every
// start of the program and of the converter: its file is found by its versioned name (the build
// gives it), its functions with dlsym. Each function the readers call stands in a file of its
// library's (tiff_on_demand.cpp, heif_on_demand.cpp) as one KELMORA_FORWARD line, which defines it
// with C linkage: it finds the library's own once and calls it, or gives a fallback where the
// library cannot be loaded, which makes the reader refuse the file. A function the readers call
// that no line stands for fails the link.
#pragma once

#include <mutex>

namespace kelmora::convert {

class LibraryOnDemand {
public:
    explicit constexpr LibraryOnDemand(const char* file)
        : file_(file) {}

    // Loads the library at the first call; false where it cannot be loaded.
    bool load();

    // The library's own function of that name, or null.
    template <typename Function> Function* find(const char* name) {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name);

    const char* file_;
    std::once_flag loading_;
    void* handle_ = nullptr;
};

} // namespace kelmora::convert

// Stands in for `name` of `library` (a LibraryOnDemand): found once, then called; `fallback`
// where the library is not there.
#define KELMORA_FORWARD(library, result, name, parameters, arguments, fallback)                    \
    extern "C" result name parameters {                                                            \
        static auto* const function = (library).find<decltype(name)>(#name);                       \
        return function != nullptr ? function arguments : fallback;                                \
    }
