// From writing a 6000 x 4000 JPEG into the tiled inner canvas until it is painted, against a
// full decode of the same file by djpeg, measured side by side in one run.
#include "bench/bench_report.h"
#include "bench/offscreen_main_window.h"
#include "runtime/runtime.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

// A photo-like 6000 x 4000 picture: smooth gradients with fine texture.
std::vector<std::uint8_t> largeJpeg() {
    constexpr int kWidth = 6000;
    constexpr int kHeight = 4000;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(kWidth * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x / 24 + ((x * y) >> 7 & 15));
            row[3 * x + 1] = static_cast<std::uint8_t>(y / 16 + ((x ^ y) & 15));
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 40);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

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

    const std::vector<std::uint8_t> jpeg = largeJpeg();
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
