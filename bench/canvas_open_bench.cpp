// SPDX-License-Identifier: MIT
// Opening a 6000 x 4000 JPEG into the tiled inner canvas, from reading the file until the canvas
// is painted, baseline and progressive, against djpeg decoding the same file's top-left 129 x 208
// (what the canvas paints), run by run in turn. Ours is timed in-process; djpeg is a whole
// process. Our memory is what the open adds to the process's peak, beside the coefficient buffer
// that a progressive file needs. (djpeg's peak is not shown: a child started from this process
// is charged this process's peak too.)
#include "bench/bench_report.h"
#include "bench/child_run.h"
#include "bench/offscreen_main_window.h"
#include "bench/photo_pixels.h"
#include "runtime/runtime.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kRounds = 9;
// The coefficients a progressive file must be held in until its last scan: 64 two-byte
// coefficients a block, 4:2:0.
constexpr double kCoefficientMebibytes =
    (kWidth / 8.0 * kHeight / 8.0 + 2 * (kWidth / 16.0 * kHeight / 16.0)) * 128 / 1048576;

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A line of /proc/self/status, in MiB.
double statusMebibytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(std::string(key).size())) / 1024.0;
        }
    }
    return 0;
}

// From here on the process's peak is what it holds now (Linux: clear_refs 5).
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char** argv) {
    using namespace kelmora;
    // The files are written by a child of this process, so this process's peak stays its own.
    if (argc == 3 && std::string(argv[1]) == "--write-inputs") {
        const std::string folder = argv[2];
        writeFile(folder + "/baseline.jpg",
                  testing::jpeg(kWidth, kHeight, 3, bench::photoPixel, 85));
        writeFile(folder + "/progressive.jpg",
                  testing::jpeg(kWidth, kHeight, 3, bench::photoPixel, 85, true));
        return 0;
    }
    bench::useOffscreenPlatform();
    QApplication application(argc, argv);
    QWidget* window = bench::loadMainWindow();
    QWidget* canvas = window->findChild<QWidget*>("innerCanvas");
    QTemporaryDir folder;
    bench::runChild({"/proc/self/exe", "--write-inputs", folder.path().toStdString()});

    std::printf("canvas open, %d rounds; each figure: median [min-max]; ratio = ours / peer, "
                "pair by pair\n",
                kRounds);
    for (const char* kind : {"baseline", "progressive"}) {
        const std::string file = folder.filePath(QString(kind) + ".jpg").toStdString();
        std::vector<double> ours, peer, ourMemory;
        QColor corner;
        for (int round = 0; round < kRounds; ++round) {
            // An empty canvas first, so that each open starts from nothing decoded.
            ByteBlock nothing = MakeByteBlock({});
            WriteProperty(MainWindow, control::innerCanvas, canvas::BackgroundPicture, kWholeValue,
                          nothing, 0);
            ReleaseValue(nothing);
            canvas->grab();
            resetPeak();
            const double before = statusMebibytes("VmRSS:");

            QElapsedTimer timer;
            timer.start();
            Text name = MakeText(file);
            ByteBlock content = ReadWholeFile(name);
            WriteProperty(MainWindow, control::innerCanvas, canvas::BackgroundPicture, kWholeValue,
                          content, 0);
            ReleaseValue(content);
            ReleaseValue(name);
            // grab() runs the canvas's paint event synchronously, decode included.
            const QImage painted = canvas->grab().toImage();
            ours.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            ourMemory.push_back(statusMebibytes("VmHWM:") - before);
            corner = painted.pixelColor(128, 207);

            const bench::ChildRun djpeg =
                bench::runChild({"djpeg", "-crop", "129x208+0+0", "-outfile", "/dev/null", file});
            peer.push_back(djpeg.milliseconds);
        }
        // The figure only counts if the picture really reached the screen.
        if (corner == canvas->palette().color(QPalette::Button)) {
            std::fprintf(stderr, "the canvas did not paint the %s picture\n", kind);
            return 1;
        }
        std::printf("6000x4000 %s JPEG into the tiled canvas (painted corner %d,%d,%d)\n", kind,
                    corner.red(), corner.green(), corner.blue());
        bench::reportPaired("time vs djpeg -crop 129x208+0+0", ours, peer, "ms");
        const bench::Spread added = bench::spreadOf(ourMemory);
        std::printf("  %-44s ours %8.1f [%.1f-%.1f] MiB added to the peak by the open; the "
                    "coefficient buffer is %.1f MiB\n",
                    "memory", added.median, added.min, added.max, kCoefficientMebibytes);
    }
    window->close();
    return 0;
}
