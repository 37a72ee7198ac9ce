// SPDX-License-Identifier: MIT
// kelmora-convert: the converter from the command line, for batch conversions and comparisons.
#include "cli/batch.h"
#include "cli/options.h"
#include "cli/run_conversions.h"
#include "cli/status.h"
#include "fileio/file_size_limit.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    namespace cli = kelmora::cli;
    // A descriptor 0, 1 or 2 closed by the caller would be the next file opened (the log, a
    // target), and the messages meant for standard error would be written into it.
    for (int standard = 0; standard <= 2; ++standard) {
        if (::fcntl(standard, F_GETFD) == -1 && errno == EBADF) {
            const int null = ::open("/dev/null", standard == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != standard) {
                ::close(null);
            }
        }
    }
    // A target past `ulimit -f` ends in status 4 like any other failed write.
    kelmora::fileio::failWritesPastTheFileSizeLimit();
    const cli::CommandLine line = cli::parseCommandLine(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "kelmora-convert: %s (see --help)\n", line.error.c_str());
        return cli::kExitInvalidArguments;
    }
    switch (line.request) {
    case cli::Request::Help:
        std::fputs(cli::usage().c_str(), stdout);
        return 0;
    case cli::Request::Version:
        std::puts("kelmora-convert " KELMORA_VERSION);
        return 0;
    case cli::Request::Convert:
        break;
    }
    const cli::Options& options = line.options;
    if (options.outputDir) {
        if (const auto refusal = cli::refusedOutputFolder(*options.outputDir)) {
            std::fprintf(stderr, "kelmora-convert: %s\n", refusal->message.c_str());
            return refusal->status;
        }
    }
    return cli::runConversions(cli::plannedConversions(options), options);
}
