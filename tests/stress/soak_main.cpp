// SPDX-License-Identifier: MIT
// kelmora_soak: the real program under its own X server, through N nudges and M open/save cycles
// of the real dialogs after a warm-up. Prints the resident memory after the warm-up and at the
// end; fails on a sanitizer report, on a program that stops answering, or on growth of the
// program's own memory past the limit (unless unchecked: a sanitizer's quarantine and its record
// of allocation stacks grow by design).
//
//   kelmora_soak PROGRAM [--nudges N] [--cycles M] [--warm-up W]
//                [--max-growth-kib K | --growth-unchecked]
#include "tests/stress/program_session.h"
#include "tests/support/nudge_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <cstdio>

namespace {

using kelmora::stress::ProgramSession;
using kelmora::testing::XvfbSession;

// How long a dialog or a question may take to come or go: an ASan build on a loaded machine is
// slow.
constexpr int kPatienceMs = 30000;

struct Settings {
    QString program;
    long nudges = 10000;
    long cycles = 500;
    long warmUp = 20;
    long maxGrowthKib = 1024; // what the program itself holds: anonymous and shared memory
    bool growthChecked = true;
};

std::optional<Settings> parse(const QStringList& arguments) {
    Settings settings;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        long* number = argument == "--nudges"           ? &settings.nudges
                       : argument == "--cycles"         ? &settings.cycles
                       : argument == "--warm-up"        ? &settings.warmUp
                       : argument == "--max-growth-kib" ? &settings.maxGrowthKib
                                                        : nullptr;
        if (number != nullptr && i + 1 < arguments.size()) {
            bool ok = false;
            *number = arguments[++i].toLong(&ok);
            if (!ok || *number < 0) {
                return std::nullopt;
            }
        } else if (argument == "--growth-unchecked") {
            settings.growthChecked = false;
        } else if (settings.program.isEmpty() && !argument.startsWith('-')) {
            settings.program = argument;
        } else {
            return std::nullopt;
        }
    }
    if (settings.program.isEmpty()) {
        return std::nullopt;
    }
    return settings;
}

double mebibytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

class Soak {
public:
    Soak(const XvfbSession& x, ProgramSession& program, const QString& pictures)
        : x_(x)
        , program_(program)
        , pictures_(pictures) {}

    // Clicks alternately on "→" and "←", so that the canvas ends where it started.
    bool nudge(long count) {
        const QString window = program_.window();
        const long pairs = count / 2;
        if (pairs > 0) {
            const QString repeat = QString::number(pairs);
            auto clicks = [&](const QPoint& at) {
                return QStringList{"mousemove",
                                   "--window",
                                   window,
                                   QString::number(at.x()),
                                   QString::number(at.y()),
                                   "click",
                                   "--repeat",
                                   repeat,
                                   "--delay",
                                   "4",
                                   "1"};
            };
            if (!x_.run("xdotool",
                        clicks(kelmora::testing::kRightButton) +
                            clicks(kelmora::testing::kLeftButton),
                        600000)) {
                return false;
            }
            nudged_ += 2 * pairs;
        }
        return true;
    }

    // "打开图片" with p.bmp, then "保存图片" as s.bmp, replacing the last cycle's.
    bool cycle() {
        if (!through("Open", kelmora::testing::kOpenButton, "p.bmp", false)) {
            return false;
        }
        return through("Save As", kelmora::testing::kSaveButton, "s.bmp",
                       QFileInfo::exists(QDir(pictures_).filePath("s.bmp")));
    }

    long nudged() const { return nudged_; }
    long unasked() const { return unasked_; }

private:
    bool through(const QString& dialog, const QPoint& button, const QString& name, bool replace) {
        QString shown;
        for (int attempt = 0; attempt < 3 && shown.isEmpty(); ++attempt) {
            if (x_.clickAt(program_.window(), button)) {
                shown = x_.waitForWindow(dialog, kPatienceMs);
            }
        }
        // Keys typed before the dialog has the keyboard would go elsewhere.
        bool focused = false;
        for (int waited = 0; waited < kPatienceMs && !shown.isEmpty() && !focused; waited += 100) {
            focused = x_.run("xdotool", {"getwindowfocus"}).value_or(QString()) == shown;
            QThread::msleep(focused ? 0 : 100);
        }
        if (shown.isEmpty() || !focused || !x_.type(name)) {
            std::fprintf(stderr, "soak: the %s dialog %s\n", qPrintable(dialog),
                         shown.isEmpty() ? "did not come up" : "did not take the keyboard");
            return false;
        }
        // Return again when the first one only closed the name field's completion list, or when
        // a key of the name was lost.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // A retry types the name again over whatever the field holds.
            if ((attempt > 0 && (!x_.key("ctrl+a") || !x_.type(name))) || !x_.key("Return")) {
                return false;
            }
            for (int waited = 0; waited < kPatienceMs / 3; waited += 100) {
                // The dialog, and the question it asks, carry the dialog's caption.
                const int named = x_.windowsNamed(dialog);
                if (named == 0) {
                    // Closed without the question: the name arrived short of a key (a loaded
                    // machine), so the save went to another new file. The dialogs still ran.
                    unasked_ += replace ? 1 : 0;
                    return true;
                }
                if (replace && named >= 2) {
                    // "already exists. Do you want to replace it?", a box of the dialog's caption.
                    if (x_.key("alt+y") && x_.waitForNoWindow(dialog, kPatienceMs)) {
                        return true;
                    }
                    std::fprintf(stderr, "soak: the %s dialog stayed open\n", qPrintable(dialog));
                    return false;
                }
                QThread::msleep(100);
            }
        }
        std::fprintf(stderr, "soak: the %s dialog did not take %s\n", qPrintable(dialog),
                     qPrintable(name));
        return false;
    }

    const XvfbSession& x_;
    ProgramSession& program_;
    QString pictures_;
    long nudged_ = 0;
    long unasked_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::optional<Settings> settings = parse(QCoreApplication::arguments());
    if (!settings) {
        std::fputs("usage: kelmora_soak PROGRAM [--nudges N] [--cycles M] [--warm-up W] "
                   "[--max-growth-kib K | --growth-unchecked]\n",
                   stderr);
        return 2;
    }
    XvfbSession x;
    if (!x.running()) {
        std::fputs("soak: Xvfb did not start\n", stderr);
        return 1;
    }
    QTemporaryDir home;
    const QString pictures = QDir(home.path()).filePath("Pictures");
    QDir().mkpath(pictures);
    QImage picture(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int xx = 0; xx < picture.width(); ++xx) {
            picture.setPixel(xx, y, qRgb(xx, y, (xx * y) & 0xFF));
        }
    }
    // p.bmp is opened every cycle; 你的图片.BMP makes every save convert, as the program does.
    if (!picture.save(pictures + "/p.bmp", "BMP") ||
        !picture.save(pictures + "/你的图片.BMP", "BMP")) {
        std::fputs("soak: could not write the pictures\n", stderr);
        return 1;
    }
    QProcessEnvironment extra;
    extra.insert("HOME", home.path());
    ProgramSession program(x, {settings->program}, extra);
    if (program.window().isEmpty()) {
        std::fputs("soak: the program's window did not come\n", stderr);
        return 1;
    }
    QThread::msleep(500); // first paint
    Soak soak(x, program, pictures);
    const long total = settings->warmUp + settings->cycles;
    const long nudgesPerCycle = total > 0 ? settings->nudges / total : settings->nudges;
    ProgramSession::Resident warm;
    std::printf("soak: %ld nudges and %ld open/save cycles after %ld of warm-up, %s (pid %lld)\n",
                settings->nudges, settings->cycles, settings->warmUp, qPrintable(settings->program),
                program.pid());
    for (long done = 0; done < total; ++done) {
        const long share = done + 1 == total ? settings->nudges - soak.nudged() : nudgesPerCycle;
        if (!soak.nudge(share) || !soak.cycle() || !program.alive()) {
            std::printf("soak: FAILED at cycle %ld (%s)\n", done + 1,
                        program.alive() ? "the program did not answer" : "the program ended");
            // What the screen held is most of what there is to know about a stuck dialog.
            const QString shot = QDir::temp().absoluteFilePath("kelmora-soak-failure.png");
            if (x.screenshot().save(shot)) {
                std::printf("soak: the screen at the failure: %s\n", qPrintable(shot));
            }
            if (auto report = program.sanitizerReport()) {
                std::printf("%s\n", qPrintable(*report));
            }
            return 1;
        }
        if (done + 1 == settings->warmUp || (settings->warmUp == 0 && done == 0)) {
            warm = program.resident();
            std::printf("soak: RSS after the warm-up: %.2f MiB, of which the program's own %.2f "
                        "MiB\n",
                        mebibytes(warm.total), mebibytes(warm.own));
            std::fflush(stdout);
        }
        if ((done + 1 - settings->warmUp) % 50 == 0 && done + 1 > settings->warmUp) {
            const ProgramSession::Resident now = program.resident();
            std::printf("soak: %ld cycles, %ld nudges, RSS %.2f MiB, own %.2f MiB\n",
                        done + 1 - settings->warmUp, soak.nudged(), mebibytes(now.total),
                        mebibytes(now.own));
            std::fflush(stdout);
        }
    }
    const bool answers = kelmora::testing::nudgeMovesTheInnerCanvas(x, program.window());
    const ProgramSession::Resident end = program.resident();
    auto kibibytes = [](std::uint64_t from, std::uint64_t to) {
        return (static_cast<double>(to) - static_cast<double>(from)) / 1024.0;
    };
    const double growth = kibibytes(warm.own, end.own);
    std::printf("soak: RSS at the end: %.2f MiB, of which the program's own %.2f MiB; growth "
                "after the warm-up over %ld cycles: RSS %+.1f KiB, own %+.1f KiB (%+.2f KiB a "
                "cycle); %ld nudges\n",
                mebibytes(end.total), mebibytes(end.own), settings->cycles,
                kibibytes(warm.total, end.total), growth,
                settings->cycles > 0 ? growth / static_cast<double>(settings->cycles) : 0.0,
                soak.nudged());
    if (soak.unasked() > 0) {
        std::printf("soak: %ld saves went to another name (a key of the name was lost)\n",
                    soak.unasked());
    }
    const std::optional<int> exitCode = program.close();
    bool failed = false;
    if (!answers) {
        std::puts("soak: FAILED: a nudge no longer moves the canvas");
        failed = true;
    }
    if (auto report = program.sanitizerReport()) {
        std::printf("soak: FAILED: a sanitizer report\n%s\n", qPrintable(*report));
        failed = true;
    }
    if (exitCode != 0) {
        std::printf("soak: FAILED: the program ended with %s\n",
                    exitCode ? qPrintable(QString::number(*exitCode)) : "a crash");
        failed = true;
    }
    if (settings->growthChecked && growth > static_cast<double>(settings->maxGrowthKib)) {
        std::printf("soak: FAILED: its own memory grew by more than %ld KiB\n",
                    settings->maxGrowthKib);
        failed = true;
    }
    std::puts(failed ? "soak: FAILED" : "soak: passed");
    return failed ? 1 : 0;
}
