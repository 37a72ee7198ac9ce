// SPDX-License-Identifier: MIT
// kelmora-convert on batches, whole runs against the tools people run on folders:
// - 2,000 JPEGs of 640 x 480 (photo-like, quality 85) into a folder at quality 75 with optimized
//   tables, with the default jobs, against `mogrify -path` and `vips copy` in an `xargs -P`
//   pipeline of as many processes as this machine has cores;
// - thumbnails: --max-size=256x256 of ten 24 MP JPEGs into a folder, against `vipsthumbnail
//   --size 256x256` over the same ten files in one process, and the peak memory of one such file.
// Each also runs with --no-sandbox, for what confinement costs (not a peer).
// The runs are paired round by round (ours, then each peer), with the output folders emptied
// between runs, outside the timings. The vips pipeline starts a process per file, which takes
// minutes per round here, so it runs in the first round only (n=1).
#include "bench/bench_inputs.h"
#include "bench/bench_report.h"
#include "bench/child_run.h"
#include "bench/photo_pixels.h"
#include "tests/support/image_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelmora::bench::photoPixel;

constexpr int kSmallFiles = 2000;
constexpr int kDistinctSmall = 20;
constexpr int kLargeFiles = 10;
constexpr int kDefaultRounds = 5;

void writeFile(const fs::path& path, const kelmora::testing::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string smallName(int n) {
    return "photo-" + std::to_string(n) + ".jpg";
}

// Written by a child process, so that the measuring process stays small (a child's peak memory
// starts from its parent's). Twenty distinct crops of the photo, each copied a hundred times.
void writeInputs(const fs::path& folder) {
    fs::create_directories(folder / "small");
    fs::create_directories(folder / "large");
    for (int n = 0; n < kDistinctSmall; ++n) {
        const fs::path first = folder / "small" / smallName(n);
        if (!fs::exists(first)) {
            writeFile(first,
                      kelmora::testing::jpeg(
                          640, 480, 3,
                          [n](int x, int y) { return photoPixel(x + 271 * n, y + 163 * n); }, 85));
        }
        for (int copy = n + kDistinctSmall; copy < kSmallFiles; copy += kDistinctSmall) {
            if (!fs::exists(folder / "small" / smallName(copy))) {
                fs::copy_file(first, folder / "small" / smallName(copy));
            }
        }
    }
    const fs::path large = folder / "large" / "photo-0.jpg";
    if (!fs::exists(large)) {
        writeFile(large, kelmora::testing::jpeg(6000, 4000, 3, photoPixel, 85));
    }
    for (int n = 1; n < kLargeFiles; ++n) {
        const fs::path copy = folder / "large" / ("photo-" + std::to_string(n) + ".jpg");
        if (!fs::exists(copy)) {
            fs::copy_file(large, copy);
        }
    }
}

struct Run {
    Run(std::string runName, std::vector<std::string> runCommand, int onlyRounds = 0)
        : name(std::move(runName))
        , command(std::move(runCommand))
        , rounds(onlyRounds) {}

    std::string name;
    std::vector<std::string> command;
    int rounds = 0; // 0: every round
    std::vector<double> times;
    std::vector<double> cpu;
    std::vector<double> memory;
    bool available = true;
    // Ours again, otherwise run (--no-sandbox): reported beside the peers, never the strongest.
    bool ourOwn = false;
};

// Ours with --no-sandbox, as a baseline for what confinement costs.
Run unconfined(const Run& ours) {
    Run run{"ours with --no-sandbox", ours.command};
    run.command.insert(run.command.begin() + 1, "--no-sandbox");
    run.ourOwn = true;
    return run;
}

// Empties the output folders before each run, outside the timing.
void measure(const char* title, Run& ours, std::vector<Run>& peers, int n,
             const std::function<void()>& clean) {
    const auto once = [&](Run& run) {
        clean();
        const kelmora::bench::ChildRun child = kelmora::bench::runChild(run.command);
        run.available = child.succeeded;
        run.times.push_back(child.milliseconds);
        run.cpu.push_back(child.cpuMilliseconds);
        run.memory.push_back(child.peakMebibytes);
    };
    for (int round = 0; round < n; ++round) {
        once(ours);
        for (Run& peer : peers) {
            if (peer.available && (peer.rounds == 0 || round < peer.rounds)) {
                once(peer);
            }
        }
    }
    std::printf("%s\n", title);
    if (!ours.available) {
        std::printf("  ours failed: %s\n", ours.command.front().c_str());
        return;
    }
    const Run* strongest = nullptr;
    for (const Run& peer : peers) {
        if (!peer.available) {
            std::printf("  %s: not available, left out\n", peer.name.c_str());
            continue;
        }
        kelmora::bench::reportPaired("time vs " + peer.name, ours.times, peer.times, "ms");
        kelmora::bench::reportPaired("cpu time (all cores) vs " + peer.name, ours.cpu, peer.cpu,
                                     "ms");
        kelmora::bench::reportPaired("peak memory vs " + peer.name, ours.memory, peer.memory,
                                     "MiB");
        if (!peer.ourOwn &&
            (strongest == nullptr ||
             kelmora::bench::median(peer.times) < kelmora::bench::median(strongest->times))) {
            strongest = &peer;
        }
    }
    if (strongest != nullptr) {
        const kelmora::bench::Spread ratio =
            kelmora::bench::spreadOf(kelmora::bench::pairRatios(ours.times, strongest->times));
        std::printf("  => strongest peer %s: time ratio %.3fx [%.3f-%.3f]\n",
                    strongest->name.c_str(), ratio.median, ratio.min, ratio.max);
    }
}

std::string quoted(const std::string& text) {
    return "'" + text + "'"; // the bench's own paths, without quotes in them
}

} // namespace

int main(int argc, char** argv) {
    if (kelmora::bench::writingInputs(argc, argv, writeInputs)) {
        return 0;
    }
    const kelmora::bench::InputsFolder inputs =
        kelmora::bench::writtenInputs("batch", "kelmora-batch-bench");
    const fs::path& folder = inputs.path;
    const fs::path out = folder / "out";
    const auto clean = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
    };
    cpu_set_t available;
    CPU_ZERO(&available);
    const int cores =
        ::sched_getaffinity(0, sizeof available, &available) == 0 ? CPU_COUNT(&available) : 1;
    const int n = kelmora::bench::rounds(kDefaultRounds);
    std::printf("kelmora-convert on batches, %d cores, %d rounds; each figure: median [min-max]; "
                "ratio = ours / peer, pair by pair\n",
                cores, n);

    std::vector<std::string> small;
    for (int i = 0; i < kSmallFiles; ++i) {
        small.push_back((folder / "small" / smallName(i)).string());
    }
    Run ours{"ours", {KELMORA_CONVERT, "--quiet", "-d", out.string()}};
    ours.command.insert(ours.command.end(), small.begin(), small.end());
    Run mogrify{"mogrify -path", {"mogrify", "-path", out.string(), "-quality", "75"}};
    mogrify.command.insert(mogrify.command.end(), small.begin(), small.end());
    Run vips{"vips copy under xargs -P" + std::to_string(cores),
             {"sh", "-c",
              "cd " + quoted((folder / "small").string()) + " && ls | xargs -P " +
                  std::to_string(cores) + " -I{} vips copy {} " + quoted(out.string()) +
                  "/{}'[Q=75,optimize_coding]'"},
             1};
    std::vector<Run> smallPeers = {unconfined(ours), mogrify, vips};
    measure("2000 JPEGs of 640x480 into a folder, q75, optimized tables, default jobs", ours,
            smallPeers, n, clean);

    std::vector<std::string> large;
    for (int i = 0; i < kLargeFiles; ++i) {
        large.push_back((folder / "large" / ("photo-" + std::to_string(i) + ".jpg")).string());
    }
    Run thumbnails{"ours", {KELMORA_CONVERT, "--quiet", "--max-size=256x256", "-d", out.string()}};
    thumbnails.command.insert(thumbnails.command.end(), large.begin(), large.end());
    Run vipsthumbnail{"vipsthumbnail",
                      {"vipsthumbnail", "--size", "256x256", "-o",
                       (out / "%s.jpg[Q=75,optimize_coding]").string()}};
    vipsthumbnail.command.insert(vipsthumbnail.command.end(), large.begin(), large.end());
    std::vector<Run> thumbnailPeers = {unconfined(thumbnails), vipsthumbnail};
    measure("thumbnails of ten 6000x4000 JPEGs, --max-size=256x256", thumbnails, thumbnailPeers, n,
            clean);

    Run one{"ours",
            {KELMORA_CONVERT, "--max-size=256x256", large.front(), (out / "one.jpg").string()}};
    std::vector<Run> onePeer = {
        {"vipsthumbnail",
         {"vipsthumbnail", "--size", "256x256", "-o",
          (out / "one.jpg[Q=75,optimize_coding]").string(), large.front()}}};
    measure("one 6000x4000 JPEG to 256x256 (peak memory under the source's own decode)", one,
            onePeer, n, clean);

    if (!inputs.kept) {
        fs::remove_all(folder);
    } else {
        fs::remove_all(out);
    }
    return 0;
}
