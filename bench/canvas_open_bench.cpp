// From writing a 6000 x 4000 JPEG into the tiled inner canvas until it is painted, against a
// full decode of the same file by djpeg, measured side by side in one run.
#include "bench/bench_report.h"
#include "bench/offscreen_main_window.h"
#include "bench/photo_pixels.h"
#include "runtime/runtime.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <vector>

namespace {

double djpegMilliseconds(const QString& file) {
    QElapsedTimer timer;
    timer.start();
    QProcess::execute("djpeg", {"-outfile", "/dev/null", file});
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    kelmora::bench::useOffscreenPlatform();
    QApplication application(argc, argv);
    using namespace kelmora;
    QWidget* window = bench::loadMainWindow();
    QWidget* canvas = window->findChild<QWidget*>("innerCanvas");

    const std::vector<std::uint8_t> jpeg = testing::jpeg(6000, 4000, 3, bench::photoPixel, 85);
    QTemporaryDir folder;
    const QString file = folder.filePath("large.jpg");
    if (FILE* out = std::fopen(file.toLocal8Bit().constData(), "wb")) {
        std::fwrite(jpeg.data(), 1, jpeg.size(), out);
        std::fclose(out);
    }
    ByteBlock block = MakeByteBlock(jpeg);

    std::vector<double> ours;
    std::vector<double> peer;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        WriteProperty(MainWindow, control::innerCanvas, canvas::BackgroundPicture, kWholeValue,
                      block, 0);
        // grab() runs the canvas's paint event synchronously, decode included.
        const QImage painted = canvas->grab().toImage();
        ours.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        peer.push_back(djpegMilliseconds(file));
    }
    ReleaseValue(block);
    // The figure only counts if the picture really reached the screen.
    const QColor corner = canvas->grab().toImage().pixelColor(128, 207);
    if (corner == canvas->palette().color(QPalette::Button)) {
        std::fputs("the canvas did not paint the picture\n", stderr);
        return 1;
    }
    std::printf("(painted corner pixel: %d,%d,%d)\n", corner.red(), corner.green(), corner.blue());
    bench::reportRatio("6000x4000 JPEG into tiled canvas (vs djpeg)", bench::median(ours),
                       bench::median(peer), "ms");
    window->close();
    return 0;
}
