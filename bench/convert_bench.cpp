// kelmora-convert against its peers on 6000 x 4000 pictures, each a separate process measured
// in the same run: time and peak memory against cjpeg for a 24-bit BMP, and against
// ImageMagick's convert for PNG, LZW TIFF and 24-bit PCX.
#include "bench/bench_report.h"
#include "bench/photo_pixels.h"
#include "tests/support/image_fixtures.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kelmora::bench::photoPixel;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kRuns = 3;

void writeFile(const fs::path& path, const kelmora::testing::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct Measure {
    double milliseconds = 0;
    double peakMegabytes = 0;
};

// Runs a command to its end: wall time, and its own peak resident memory.
Measure run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return {};
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
    }
    return {std::chrono::duration<double, std::milli>(elapsed).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

void compare(const std::string& what, const std::vector<std::string>& ours,
             const std::vector<std::string>& peer) {
    std::vector<double> ourTimes, peerTimes, ourMemory, peerMemory;
    for (int i = 0; i < kRuns; ++i) {
        const Measure a = run(ours);
        const Measure b = run(peer);
        ourTimes.push_back(a.milliseconds);
        ourMemory.push_back(a.peakMegabytes);
        peerTimes.push_back(b.milliseconds);
        peerMemory.push_back(b.peakMegabytes);
    }
    using kelmora::bench::median;
    kelmora::bench::reportRatio(what + ": time", median(ourTimes), median(peerTimes), "ms");
    kelmora::bench::reportRatio(what + ": peak memory", median(ourMemory), median(peerMemory),
                                "MB");
}

// The inputs, written by a child process of their own: a child's peak memory starts from what
// its parent holds when it is started, so the measuring process must stay small.
void writeInputs(const fs::path& folder) {
    writeFile(folder / "picture.bmp", kelmora::testing::bmp24(kWidth, kHeight, photoPixel));
    writeFile(folder / "picture.png", kelmora::testing::pngRgb(kWidth, kHeight, photoPixel));
    writeFile(folder / "picture.pcx", kelmora::testing::pcx24(kWidth, kHeight, photoPixel));
    kelmora::testing::writeTiff((folder / "picture.tif").c_str(), kWidth, kHeight, photoPixel);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-inputs") {
        writeInputs(argv[2]);
        return 0;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("kelmora-convert-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    run({"/proc/self/exe", "--write-inputs", folder.string()});
    const std::string bmp = folder / "picture.bmp";
    const std::string ours = folder / "ours.jpg";
    const std::string theirs = folder / "theirs.jpg";

    compare("6000x4000 BMP to JPEG q75 (vs cjpeg -optimize)", {KELMORA_CONVERT, bmp, ours},
            {"cjpeg", "-quality", "75", "-optimize", "-outfile", theirs, bmp});
    for (const auto& [name, file] :
         {std::pair{"PNG", "picture.png"}, {"LZW TIFF", "picture.tif"}, {"PCX", "picture.pcx"}}) {
        const std::string source = folder / file;
        compare(std::string("6000x4000 ") + name + " to JPEG q75 (vs convert)",
                {KELMORA_CONVERT, source, ours}, {"convert", source, "-quality", "75", theirs});
    }
    fs::remove_all(folder);
    return 0;
}
