// SPDX-License-Identifier: MIT
// Decompression bombs: what refusing each crafted file costs kelmora-convert, and the canvas
// decoders where they read the format, as processes of their own. Time is the median of the
// runs; memory is the peak above the same process converting (or decoding) a small picture.
// Usage: bomb_bench [CONVERTER [CANVAS_PROBE]]   (other builds to measure, older ones say)
#include "bench/bench_report.h"
#include "bench/child_run.h"
#include "tests/support/bomb_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelmora::bench::ChildRun;
using kelmora::bench::median;
using kelmora::bench::runChild;

// Each command runs this many times, and the times and peaks reported are medians over these runs.
constexpr int kRuns = 5;

void writeFile(const fs::path& path, const kelmora::testing::Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

struct Figures {
    double milliseconds;
    double peakMebibytes;
    int exitStatus;
};

// Runs the command kRuns times and takes the median wall time and the median peak memory. The exit
// status kept is the last run's, so it only shows how the command ended that time.
Figures measure(const std::vector<std::string>& command) {
    std::vector<double> times;
    std::vector<double> peaks;
    int exitStatus = -1;
    for (int i = 0; i < kRuns; ++i) {
        // false silences the child's stderr, since a refusal is the expected outcome here.
        const ChildRun run = runChild(command, false);
        times.push_back(run.milliseconds);
        peaks.push_back(run.peakMebibytes);
        exitStatus = run.exitStatus;
    }
    return {median(times), median(peaks), exitStatus};
}

} // namespace

int main(int argc, char** argv) {
    // Other builds can be named on the command line; otherwise the programs named at build time
    // are used.
    const std::string converter = argc > 1 ? argv[1] : KELMORA_CONVERT;
    const std::string probe = argc > 2 ? argv[2] : CANVAS_DECODE_PROBE;
    // The process id in the folder name keeps simultaneous runs from sharing files.
    const fs::path folder =
        fs::temp_directory_path() / ("kelmora-bomb-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string target = folder / "out.jpg";
    const fs::path small = folder / "small.bmp";
    // A tiny valid picture gives the baseline peak, which is subtracted from each bomb's peak to
    // leave only what the refusal adds.
    writeFile(small, kelmora::testing::bmp24(16, 16, [](int, int) {
                  return kelmora::testing::Rgb{1, 2, 3};
              }));
    const Figures convertBase = measure({converter, small, target});
    const Figures canvasBase = measure({probe, small});
    std::printf("Decompression bombs: refusal cost (median of %d runs; MiB above a 16x16 "
                "picture's %.1f MiB converting, %.1f MiB decoding)\n",
                kRuns, convertBase.peakMebibytes, canvasBase.peakMebibytes);
    std::printf("%-30s %8s %-28s %s\n", "file", "bytes", "kelmora-convert", "canvas decoders");
    for (const kelmora::testing::BombFile& bomb : kelmora::testing::bombFiles()) {
        const fs::path file = folder / bomb.name;
        writeFile(file, bomb.bytes);
        const Figures convert = measure({converter, file, target});
        std::printf("%-30s %8zu exit %d %7.2f ms %7.1f MiB", bomb.name.c_str(), bomb.bytes.size(),
                    convert.exitStatus, convert.milliseconds,
                    convert.peakMebibytes - convertBase.peakMebibytes);
        // Only files in a format the canvas decoders read are sent to the probe.
        if (bomb.canvasFormat) {
            const Figures canvas = measure({probe, file});
            // The probe exits 0 when every request gave a picture and 1 otherwise. Any other
            // status, such as 2 for bad arguments or -1 from a crash, is shown as FAILED.
            const char* outcome = canvas.exitStatus == 0   ? "shown  "
                                  : canvas.exitStatus == 1 ? "refused"
                                                           : "FAILED ";
            std::printf("   %s %7.2f ms %7.1f MiB", outcome, canvas.milliseconds,
                        canvas.peakMebibytes - canvasBase.peakMebibytes);
        }
        std::printf("\n");
    }
    // Removes the bomb files and the output file with the folder.
    fs::remove_all(folder);
    return 0;
}
