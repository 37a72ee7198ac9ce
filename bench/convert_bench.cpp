// SPDX-License-Identifier: MIT
// kelmora-convert against its peers on one 6000 x 4000 photo-like picture stored as BMP, PNG, LZW
// TIFF, JPEG, 24-bit PCX, lossy WebP and HEIC, and on a noisy version of it as BMP and PNG (real
// photos code to far more data than the smooth one), each conversion a separate process, to a JPEG
// at quality 75 with optimized tables (BMP, PNG, TIFF and JPEG also with --no-sandbox, for what
// confinement costs; not a peer). The peers run in turn with ours, round after round (ours,
// peer, peer, ...), so each ratio is taken pair by pair. The strongest peers: cjpeg reading the
// same picture as a PPM (the encoder alone, with the cheapest reading there is) and vips (which
// decodes on one core while it encodes on the other). PCX has no such peer and is held to our own
// BMP time. Time is wall-clock time, the goal; cpu time (user and system, every core) shows what a
// busy machine, with no core to spare for a second thread, would leave of it. Our wall time is also
// set against the limit of this machine's cores, our cpu time shared evenly among them.
#include "bench/bench_inputs.h"
#include "bench/bench_report.h"
#include "bench/child_run.h"
#include "bench/modern_inputs.h"
#include "bench/photo_pixels.h"
#include "tests/support/image_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelmora::bench::noisyPhotoPixel;
using kelmora::bench::photoPixel;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kDefaultRounds = 7;

// The coefficients libjpeg's optimized Huffman coding holds: 64 two-byte coefficients a block,
// 4:2:0. Ours keeps only the values that are not zero, so it may stay well below.
constexpr double kCoefficientFloorMebibytes =
    (kWidth / 8.0 * kHeight / 8.0 + 2 * (kWidth / 16.0 * kHeight / 16.0)) * 128 / 1048576;

void writeFile(const fs::path& path, const kelmora::testing::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writePpm(const fs::path& path, kelmora::testing::Rgb (*pixel)(int, int)) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
    std::vector<char> row(3 * static_cast<std::size_t>(kWidth));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const kelmora::testing::Rgb c = pixel(x, y);
            row[3 * x] = static_cast<char>(c.r);
            row[3 * x + 1] = static_cast<char>(c.g);
            row[3 * x + 2] = static_cast<char>(c.b);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

// The inputs, written by a child process of their own: a child's peak memory starts from what
// its parent holds when it is started, so the measuring process must stay small.
void writeInputs(const fs::path& folder) {
    // A file already there is kept: a kept folder of inputs spares the minutes of HEVC encoding.
    const auto missing = [&](const char* name) { return !fs::exists(folder / name); };
    const auto write = [&](const char* name, const kelmora::testing::Bytes& bytes) {
        writeFile(folder / name, bytes);
    };
    using kelmora::testing::bmp24;
    using kelmora::testing::pngRgb;
    if (missing("picture.bmp")) {
        write("picture.bmp", bmp24(kWidth, kHeight, photoPixel));
    }
    if (missing("picture.ppm")) {
        writePpm(folder / "picture.ppm", photoPixel);
    }
    if (missing("noisy.bmp")) {
        write("noisy.bmp", bmp24(kWidth, kHeight, noisyPhotoPixel));
    }
    if (missing("noisy.ppm")) {
        writePpm(folder / "noisy.ppm", noisyPhotoPixel);
    }
    if (missing("noisy.png")) {
        write("noisy.png", pngRgb(kWidth, kHeight, noisyPhotoPixel));
    }
    if (missing("picture.png")) {
        write("picture.png", pngRgb(kWidth, kHeight, photoPixel));
    }
    if (missing("picture.pcx")) {
        write("picture.pcx", kelmora::testing::pcx24(kWidth, kHeight, photoPixel));
    }
    if (missing("picture.jpg")) {
        write("picture.jpg", kelmora::testing::jpeg(kWidth, kHeight, 3, photoPixel, 85));
    }
    if (missing("picture.tif")) {
        kelmora::testing::writeTiff((folder / "picture.tif").c_str(), kWidth, kHeight, photoPixel);
    }
    if (missing("picture.webp") &&
        !kelmora::bench::writeWebp(folder / "picture.webp", kWidth, kHeight, photoPixel)) {
        std::fprintf(stderr, "picture.webp could not be written\n");
    }
    if (missing("picture.heic") &&
        !kelmora::bench::writeHeic(folder / "picture.heic", kWidth, kHeight, photoPixel)) {
        std::fprintf(stderr, "picture.heic could not be written (no HEVC encoder?)\n");
    }
}

struct Peer {
    Peer(std::string peerName, std::vector<std::string> peerCommand)
        : name(std::move(peerName))
        , command(std::move(peerCommand)) {}

    std::string name;
    std::vector<std::string> command;
    std::vector<double> times;
    std::vector<double> cpu;
    std::vector<double> memory;
    bool available = true;
    // Ours again, otherwise run (--no-sandbox): reported beside the peers, never the strongest.
    bool ourOwn = false;
};

struct Case {
    std::string source;
    std::vector<std::string> ours;
    std::vector<Peer> peers;
};

void measure(Case& c, int n, double cores) {
    std::vector<double> ourTimes;
    std::vector<double> ourCpu;
    std::vector<double> ourMemory;
    std::vector<double> coreLimit;
    for (int round = 0; round < n; ++round) {
        const kelmora::bench::ChildRun ours = kelmora::bench::runChild(c.ours);
        ourTimes.push_back(ours.milliseconds);
        ourCpu.push_back(ours.cpuMilliseconds);
        ourMemory.push_back(ours.peakMebibytes);
        coreLimit.push_back(ours.cpuMilliseconds / cores);
        for (Peer& peer : c.peers) {
            if (!peer.available) {
                continue;
            }
            const kelmora::bench::ChildRun run = kelmora::bench::runChild(peer.command);
            peer.available = run.succeeded; // a peer that is not installed drops out
            peer.times.push_back(run.milliseconds);
            peer.cpu.push_back(run.cpuMilliseconds);
            peer.memory.push_back(run.peakMebibytes);
        }
    }
    using kelmora::bench::median;
    std::printf("6000x4000 %s to JPEG q75, optimized tables\n", c.source.c_str());
    kelmora::bench::reportPaired("time vs the cores' limit (cpu time / cores)", ourTimes, coreLimit,
                                 "ms");
    const Peer* strongest = nullptr;
    for (const Peer& peer : c.peers) {
        if (!peer.available) {
            std::printf("  %s: not available, left out\n", peer.name.c_str());
            continue;
        }
        kelmora::bench::reportPaired("time vs " + peer.name, ourTimes, peer.times, "ms");
        kelmora::bench::reportPaired("cpu time (all cores) vs " + peer.name, ourCpu, peer.cpu,
                                     "ms");
        kelmora::bench::reportPaired("peak memory vs " + peer.name, ourMemory, peer.memory, "MiB");
        if (!peer.ourOwn &&
            (strongest == nullptr || median(peer.times) < median(strongest->times))) {
            strongest = &peer;
        }
    }
    if (strongest != nullptr) {
        const kelmora::bench::Spread ratio =
            kelmora::bench::spreadOf(kelmora::bench::pairRatios(ourTimes, strongest->times));
        std::printf("  => strongest peer %s: time ratio %.3fx [%.3f-%.3f]; our peak %.1f MiB "
                    "against libjpeg's whole-picture coefficients of %.1f MiB\n",
                    strongest->name.c_str(), ratio.median, ratio.min, ratio.max, median(ourMemory),
                    kCoefficientFloorMebibytes);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (kelmora::bench::writingInputs(argc, argv, writeInputs)) {
        return 0;
    }
    const kelmora::bench::InputsFolder inputs =
        kelmora::bench::writtenInputs("", "kelmora-convert-bench");
    const fs::path& folder = inputs.path;
    const auto in = [&](const char* name) { return (folder / name).string(); };
    const std::string ours = in("ours.jpg");
    const std::string theirs = in("theirs.jpg");
    const auto kelmora = [&](const std::string& source) {
        return std::vector<std::string>{KELMORA_CONVERT, source, ours};
    };
    const auto cjpegOnPpm = [&](const std::string& source) {
        return Peer{"cjpeg on the PPM",
                    {"cjpeg", "-quality", "75", "-optimize", "-outfile", theirs, source}};
    };
    const auto vips = [&](const std::string& source) {
        return Peer{"vips", {"vips", "copy", source, theirs + "[Q=75,optimize_coding]"}};
    };
    const auto imageMagick = [&](const std::string& source) {
        return Peer{"ImageMagick convert", {"convert", source, "-quality", "75", theirs}};
    };

    // What confinement costs on a whole conversion: ours again, unconfined.
    const auto unconfined = [&](const std::string& source) {
        Peer peer{"ours with --no-sandbox", {KELMORA_CONVERT, "--no-sandbox", source, ours}};
        peer.ourOwn = true;
        return peer;
    };

    const int n = kelmora::bench::rounds(kDefaultRounds);
    std::printf("kelmora-convert, %d rounds; each figure: median [min-max]; ratio = ours / "
                "peer, pair by pair\n",
                n);
    std::vector<Case> cases = {
        {"BMP",
         kelmora(in("picture.bmp")),
         {cjpegOnPpm(in("picture.ppm")),
          unconfined(in("picture.bmp")),
          {"cjpeg on the BMP",
           {"cjpeg", "-quality", "75", "-optimize", "-outfile", theirs, in("picture.bmp")}}}},
        {"PNG",
         kelmora(in("picture.png")),
         {vips(in("picture.png")), unconfined(in("picture.png")), imageMagick(in("picture.png"))}},
        {"LZW TIFF",
         kelmora(in("picture.tif")),
         {vips(in("picture.tif")), unconfined(in("picture.tif")), imageMagick(in("picture.tif"))}},
        {"JPEG q85",
         kelmora(in("picture.jpg")),
         {vips(in("picture.jpg")), unconfined(in("picture.jpg")), imageMagick(in("picture.jpg"))}},
        {"24-bit PCX",
         kelmora(in("picture.pcx")),
         {{"our own BMP conversion", kelmora(in("picture.bmp"))}, imageMagick(in("picture.pcx"))}},
        {"WebP q90",
         kelmora(in("picture.webp")),
         {vips(in("picture.webp")), imageMagick(in("picture.webp"))}},
        {"HEIC q90",
         kelmora(in("picture.heic")),
         {vips(in("picture.heic")), imageMagick(in("picture.heic"))}},
        {"noisy BMP",
         kelmora(in("noisy.bmp")),
         {cjpegOnPpm(in("noisy.ppm")), vips(in("noisy.bmp"))}},
        {"noisy PNG", kelmora(in("noisy.png")), {vips(in("noisy.png"))}},
    };
    cpu_set_t available;
    CPU_ZERO(&available);
    const double cores =
        ::sched_getaffinity(0, sizeof available, &available) == 0 ? CPU_COUNT(&available) : 1;
    std::printf("%.0f cores\n", cores);
    // KELMORA_BENCH_ONLY: the sources to measure, comma-separated ("PNG,noisy PNG"); all without.
    const char* only = std::getenv("KELMORA_BENCH_ONLY");
    const std::string wanted = only != nullptr ? "," + std::string(only) + "," : "";
    for (Case& c : cases) {
        if (wanted.empty() || wanted.find("," + c.source + ",") != std::string::npos) {
            measure(c, n, cores);
        }
    }
    fs::remove(ours);
    fs::remove(theirs);
    if (!inputs.kept) {
        fs::remove_all(folder);
    }
    return 0;
}
