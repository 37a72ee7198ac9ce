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

namespace {

constexpr const char* kUsage =
    "Usage: kelmora-convert [OPTION]... SOURCE TARGET\n"
    "  or:  kelmora-convert [OPTION]... -d DIR SOURCE...\n"
    "\n"
    "Converts SOURCE (JPEG, BMP, TIFF, PNG, PCX, Photo CD, WebP, GIF, HEIF/HEIC or AVIF, told\n"
    "by its content; of an animation, the first frame) into the JPEG file TARGET, or each\n"
    "SOURCE into DIR/NAME.jpg. A SOURCE of - is standard input, a TARGET of - is standard\n"
    "output. The defaults are those of Kelmora's own save: colour, quality 75, optimized\n"
    "Huffman tables, no smoothing. A failed conversion keeps an existing TARGET (see the\n"
    "manual for a TARGET written in place). A picture may be at most 65,535 pixels a side and\n"
    "268,435,456 in all, and a JPEG at most 65,500 a side (after --max-size); a larger one is\n"
    "refused.\n"
    "\n"
    "  -g, --grayscale         write a one-component JPEG\n"
    "  -q, --quality=N         JPEG quality, 1 to 100 (default 75)\n"
    "      --no-optimize       use the standard Huffman tables\n"
    "  -s, --smoothing=N       input smoothing, 0 to 100 (default 0)\n"
    "      --progressive       write a progressive JPEG\n"
    "      --sample=HxV        chroma subsampling: 2x2 (4:2:0, the default), 2x1 or 1x1 (4:4:4)\n"
    "      --strip             write neither the ICC profile nor the EXIF block of SOURCE\n"
    "      --background=COLOUR lay transparent pixels over COLOUR (#rrggbb, white or black)\n"
    "      --max-size=WxH      scale the picture down to fit inside W x H (a thumbnail),\n"
    "                          keeping its shape; a smaller one keeps its size\n"
    "  -d, --output-dir=DIR    convert every SOURCE into DIR/NAME.jpg, making DIR (and its\n"
    "                          parents) when it is missing\n"
    "      --in-place          with -d, let a target that is one of the SOURCEs be replaced\n"
    "      --files-from=FILE   with -d, also convert the SOURCEs listed in FILE (- for standard\n"
    "                          input), one a line\n"
    "  -0, --null              the names in the --files-from list end with NUL, not a newline\n"
    "                          (as find -print0 writes them)\n"
    "      --keep-folders      with -d, keep each SOURCE's folders below the current folder\n"
    "                          (or --base) under DIR; a SOURCE outside it is refused\n"
    "      --base=DIR          the folder whose subfolders --keep-folders keeps\n"
    "      --no-clobber        refuse every TARGET that already exists\n"
    "      --skip-existing     leave a TARGET newer than its SOURCE alone (counted as skipped),\n"
    "                          so that a batch run again resumes where it stopped\n"
    "      --log=FILE          add one JSON line per SOURCE to FILE as each finishes\n"
    "      --quiet             with -d, no progress line and no summary; failures are still said\n"
    "      --strict            refuse a damaged SOURCE (status 3) instead of converting it as\n"
    "                          its reader decodes it (status 2)\n"
    "  -v, --verbose           also say how the conversions are confined, and what of a\n"
    "                          SOURCE is left out\n"
    "      --no-sandbox        convert unconfined, for debugging: a flaw in a decoder could then\n"
    "                          reach every file, program and connection this user can\n"
    "  -j, --jobs=N            convert N files at once (default: one per processor this\n"
    "                          process may use, within its cgroup's CPU quota)\n"
    "  -h, --help              show this text\n"
    "  -V, --version           show the version\n"
    "      --                  end the options\n"
    "\n"
    "Exit status: 0 converted; 1 a SOURCE does not exist; 2 a SOURCE is damaged (a JPEG cut\n"
    "short, say) and was converted as far as it could be decoded; 3 a SOURCE could not be read\n"
    "or is not a picture; 4 a TARGET could not be written; 7 invalid arguments. With several\n"
    "sources, the highest of theirs, damage below every failure; each failure and each damaged\n"
    "SOURCE is one line on standard error. A run with\n"
    "-d ends with a summary line, and on a terminal shows its progress.\n"
    "\n"
    "Once its files are open, and before it decodes a picture, the converter confines itself:\n"
    "it can then write only new files into the folders of its TARGETs, and can open no other\n"
    "file, network connection or program (Landlock and seccomp, where the kernel offers them).\n";

} // namespace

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
        std::fputs(kUsage, stdout);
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
