// SPDX-License-Identifier: MIT
// Where a benchmark writes its inputs, and how many rounds it runs.
#pragma once

#include "bench/child_run.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kelmora::bench {

struct InputsFolder {
    std::filesystem::path path;
    // Kept from one run to the next (KELMORA_BENCH_INPUTS), so not removed at the end.
    bool kept = false;
};

// KELMORA_BENCH_INPUTS names a folder where the inputs are kept from one run to the next (in
// `keptSubfolder` of it); without it, a new temporary folder.
inline InputsFolder inputsFolder(const std::string& keptSubfolder,
                                 const std::string& temporaryName) {
    const char* kept = std::getenv("KELMORA_BENCH_INPUTS");
    InputsFolder folder;
    folder.kept = kept != nullptr && *kept != '\0';
    folder.path = folder.kept ? std::filesystem::path(kept) / keptSubfolder
                              : std::filesystem::temp_directory_path() /
                                    (temporaryName + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder.path);
    return folder;
}

// The inputs are written by a child process of the benchmark itself (`--write-inputs FOLDER`), so
// that the measuring process stays small: a child's peak memory starts from its parent's. In that
// child this writes them and says so, and main returns.
inline bool writingInputs(int argc, char** argv,
                          void (*write)(const std::filesystem::path& folder)) {
    if (argc == 3 && std::string(argv[1]) == "--write-inputs") {
        write(argv[2]);
        return true;
    }
    return false;
}

// The inputs folder (inputsFolder), its inputs written by such a child.
inline InputsFolder writtenInputs(const std::string& keptSubfolder,
                                  const std::string& temporaryName) {
    InputsFolder folder = inputsFolder(keptSubfolder, temporaryName);
    runChild({"/proc/self/exe", "--write-inputs", folder.path.string()});
    return folder;
}

// KELMORA_BENCH_ROUNDS, where it is a whole number of at least 1.
inline int rounds(int byDefault) {
    const char* asked = std::getenv("KELMORA_BENCH_ROUNDS");
    const int n = asked != nullptr ? std::atoi(asked) : byDefault;
    return n >= 1 ? n : byDefault;
}

} // namespace kelmora::bench
