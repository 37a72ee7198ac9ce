// SPDX-License-Identifier: MIT
// ConvertImageFile over a file, as the save calls it: every reader in its order of trial, the JPEG
// writer and the replacement of the target. The source is a memory file; the target lies on
// tmpfs where there is one, so that its flush costs no disk.
#include "convert/convert_image_file.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Files {
    int source = -1;
    std::string sourceName;
    std::string targetName;
};

const Files& files() {
    static const Files made = [] {
        Files result;
        result.source = ::memfd_create("kelmora-fuzz-source", 0);
        if (result.source < 0) {
            std::abort();
        }
        result.sourceName = "/proc/self/fd/" + std::to_string(result.source);
        std::error_code error;
        const std::filesystem::path shared("/dev/shm");
        const std::filesystem::path folder = std::filesystem::is_directory(shared, error)
                                                 ? shared
                                                 : std::filesystem::temp_directory_path();
        result.targetName =
            (folder / ("kelmora-fuzz-" + std::to_string(::getpid()) + ".jpg")).string();
        return result;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Files& place = files();
    if (::ftruncate(place.source, 0) != 0 ||
        ::pwrite(place.source, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    (void)kelmora::ConvertImageFile(place.sourceName.c_str(), place.targetName.c_str(), 0, 75, 1,
                                    0);
    ::unlink(place.targetName.c_str());
    return 0;
}
