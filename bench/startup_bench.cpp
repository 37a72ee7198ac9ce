// SPDX-License-Identifier: MIT
// Start until the window is painted: the real start path against an empty Qt window and against
// a plain Qt window showing the same captions (the fair floor: fontconfig's start-up dominates any
// window with text), all on the offscreen platform, spawned in turn in the same run.
#include "bench/bench_report.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

namespace {

// Milliseconds from spawning the probe until it reports its first paint; negative on failure.
double timeToFirstPaint(const QString& probe, const QStringList& arguments = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(probe, arguments);
    while (process.waitForReadyRead(10000)) {
        if (process.readAllStandardOutput().contains("painted")) {
            const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            process.waitForFinished(5000);
            return elapsed;
        }
    }
    process.kill();
    process.waitForFinished(1000);
    return -1.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    constexpr int kRuns = 21;
    std::vector<double> ours;
    std::vector<double> empty;
    std::vector<double> captioned;
    timeToFirstPaint(KELMORA_PROBE); // warm the file cache for both
    timeToFirstPaint(EMPTY_PROBE);
    for (int run = 0; run < kRuns; ++run) {
        const double a = timeToFirstPaint(KELMORA_PROBE);
        const double b = timeToFirstPaint(EMPTY_PROBE);
        const double c = timeToFirstPaint(EMPTY_PROBE, {"--captions"});
        if (a < 0 || b < 0 || c < 0) {
            std::fputs("a probe did not paint\n", stderr);
            return 1;
        }
        ours.push_back(a);
        empty.push_back(b);
        captioned.push_back(c);
    }
    std::printf("start-up, %d runs; each figure: median [min-max]; ratio = ours / peer, run by "
                "run\n",
                kRuns);
    kelmora::bench::reportPaired("until painted vs empty Qt window", ours, empty, "ms");
    kelmora::bench::reportPaired("until painted vs Qt window, same captions", ours, captioned,
                                 "ms");
    return 0;
}
