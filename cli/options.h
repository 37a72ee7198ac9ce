// SPDX-License-Identifier: MIT
// kelmora-convert's command line, read with getopt_long.
#pragma once

#include "capi/kelmora_convert.h"

#include <optional>
#include <string>
#include <vector>

namespace kelmora::cli {

inline kelmora_options defaultConversion() {
    kelmora_options options;
    kelmora_options_init(&options);
    return options;
}

struct Options {
    // What each conversion asks of the library: its defaults (every reader, the metadata kept)
    // and the options given.
    kelmora_options conversion = defaultConversion();
    // Set: every operand is a SOURCE, converted into this folder.
    std::optional<std::string> outputDir;
    // With an output folder: a target that is one of the SOURCEs may replace it.
    bool inPlace = false;
    // Conversions at once; 0 for one per processor.
    int jobs = 0;
    // SOURCE TARGET, or with an output folder, the SOURCEs. "-" is standard input or output.
    // The names of --files-from follow the SOURCEs given as operands.
    std::vector<std::string> operands;
    // --files-from, each time it is given: the files ("-": standard input) that list SOURCEs,
    // NUL-separated with -0, read in order.
    std::vector<std::string> filesFrom;
    bool nullSeparated = false;
    // With an output folder: each SOURCE's folders, relative to `base` (else the current
    // folder), are kept under it.
    bool keepFolders = false;
    std::optional<std::string> base;
    // An existing target is left alone and counted as skipped when it is newer than its SOURCE
    // (--skip-existing); --no-clobber, which refuses every existing target, is the conversion's.
    bool skipExisting = false;
    // No progress line and no summary; failures are still said.
    bool quiet = false;
    // --log: a file that gets one JSON line per SOURCE as each finishes.
    std::optional<std::string> log;
    // --no-sandbox: the conversions run unconfined, each SOURCE opened as it is reached.
    bool noSandbox = false;
    // --verbose: also say how the run is confined.
    bool verbose = false;
};

enum class Request { Convert, Help, Version };

struct CommandLine {
    Request request = Request::Convert;
    Options options;
    // Not empty: the arguments are invalid, and this says why.
    std::string error;
};

// Reads the options and checks the operands against them. getopt_long may reorder argv.
CommandLine parseCommandLine(int argc, char** argv);

// What --help shows.
std::string usage();

} // namespace kelmora::cli
