// SPDX-License-Identifier: MIT
// kelmora_monkey: seeded random clicks and keys to the real program's window and its dialogs for a
// number of seconds. After every 100 steps the program must be alive and answer: with its dialogs
// closed, a nudge still moves the canvas. The program runs as nobody through sandbox-run.sh, so
// that nothing a dialog can reach outside the sandbox folder can be written.
//
//   kelmora_monkey PROGRAM SANDBOX_RUN SANDBOX [--seconds S] [--seed N]
#include "tests/stress/program_session.h"
#include "tests/support/nudge_probe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <cstdio>
#include <random>

namespace {

using kelmora::stress::ProgramSession;
using kelmora::testing::XvfbSession;

// The program is checked every 100 steps, and a progress line with memory use is printed every
// 1000.
constexpr int kStepsPerCheck = 100;
// The outer canvas rectangle in client-area coordinates; answers() shifts it by the window's
// origin on screen.
const QRect kOuterCanvas{8, 17, 140, 224};
// The client area's size bounds the random clicks into the main window.
const QSize kClientArea{230, 262};

// Fixed client-area points of the window's buttons, clicked in step() as a group more often than a
// random click would hit them.
const QPoint kButtons[] = {{209, 50}, {178, 50}, {194, 33}, {194, 66}, {194, 187}, {194, 222}};
// Key names in xdotool's notation, sent to whichever window has the keyboard.
const char* const kKeys[] = {
    "Tab",   "shift+Tab", "space", "Return", "Up",        "Down",   "Left",     "Right",
    "Home",  "End",       "Prior", "Next",   "BackSpace", "Delete", "a",        "period",
    "slash", "alt+y",     "alt+n", "ctrl+a", "F2",        "Menu",   "alt+Down", "shift+Return",
};
// Texts typed into whatever field has focus, mostly paths and file names; three of the names are
// the files writePictures makes.
const char* const kTexts[] = {
    "/", "..", "/tmp/", "/etc/passwd", "~/", "p.bmp", "q.jpg", "x.bmp", "你的图片.BMP", "*", "new",
};

// Holds references to both sessions, so they must outlive it. All choices come from one mt19937,
// so the seed together with which dialogs were open fixes the sequence of actions.
class Monkey {
public:
    Monkey(const XvfbSession& x, const ProgramSession& program, std::uint32_t seed)
        : x_(x)
        , program_(program)
        , random_(seed) {}

    void step() {
        // Out of 100: below 30 a random click in the client area, up to 44 a button, up to 69 a
        // click in the newest other window, up to 89 a key, up to 94 a typed text, and the rest
        // Escape. With no other window open, 45 to 69 fall through to a key and 95 to 99 do
        // nothing.
        const int action = pick(100);
        const QStringList others = program_.otherWindows();
        if (action < 30) {
            click(program_.window(), {pick(kClientArea.width()), pick(kClientArea.height())});
        } else if (action < 45) {
            click(program_.window(), kButtons[pick(std::size(kButtons))]);
        } else if (action < 70 && !others.isEmpty()) {
            clickInside(others.last());
        } else if (action < 90) {
            x_.key(kKeys[pick(std::size(kKeys))]);
        } else if (action < 95) {
            x_.type(kTexts[pick(std::size(kTexts))]);
        } else if (!others.isEmpty()) {
            // Esc only to a dialog seen open and given the keyboard: Esc closes the main window.
            if (x_.run("xdotool", {"windowfocus", "--sync", others.last()})) {
                x_.key("Escape");
            }
        }
    }

private:
    int pick(std::size_t count) {
        // Uniform over 0 to count - 1; count must be at least 1, or the range is empty.
        return std::uniform_int_distribution<int>(0, static_cast<int>(count) - 1)(random_);
    }
    void click(const QString& window, const QPoint& at) {
        // One click in ten uses button 3, the right button.
        const int button = pick(10) == 0 ? 3 : 1; // now and then the context menu
        x_.run("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
                           QString::number(at.y()), "click", QString::number(button)});
    }
    void clickInside(const QString& window) {
        // Parses the WIDTH= and HEIGHT= lines of xdotool's shell output. A failed run or a missing
        // line leaves a zero, and then no click is made.
        const QString shell =
            x_.run("xdotool", {"getwindowgeometry", "--shell", window}).value_or(QString());
        int width = 0;
        int height = 0;
        for (const QString& line : shell.split('\n')) {
            if (line.startsWith("WIDTH=")) {
                width = line.mid(6).toInt();
            } else if (line.startsWith("HEIGHT=")) {
                height = line.mid(7).toInt();
            }
        }
        if (width > 0 && height > 0) {
            click(window,
                  {pick(static_cast<std::size_t>(width)), pick(static_cast<std::size_t>(height))});
        }
    }

    const XvfbSession& x_;
    const ProgramSession& program_;
    std::mt19937 random_;
};

// With the dialogs closed, "→" then "←" each change the outer canvas's picture, which shows the
// inner canvas wherever the monkey has moved it; a click the program missed is repeated.
bool answers(const XvfbSession& x, const ProgramSession& program) {
    // Dialogs are closed first so that the clicks reach the main window; if they cannot be closed,
    // the program counts as not answering.
    if (!program.closeOtherWindows()) {
        return false;
    }
    const QRect outer = kOuterCanvas.translated(x.windowOrigin(program.window()));
    // Takes screenshots 200 ms apart until two in a row match, at most 25 more looks (about 5 s),
    // so the "before" image does not include a change still in progress.
    auto settled = [&] {
        QImage now = x.screenshot().copy(outer);
        for (int look = 0; look < 25; ++look) {
            QThread::msleep(200);
            QImage again = x.screenshot().copy(outer);
            if (again == now) {
                break;
            }
            now = std::move(again);
        }
        return now;
    };
    // Each button must change the canvas region. Up to three clicks are made, each followed by up
    // to 3 s of polling every 100 ms, so at most about 9 s per button.
    for (const QPoint& button : {kelmora::testing::kRightButton, kelmora::testing::kLeftButton}) {
        const QImage before = settled();
        bool moved = false;
        for (int click = 0; click < 3 && !moved; ++click) {
            x.clickAt(program.window(), button);
            for (int waited = 0; waited < 3000 && !moved; waited += 100) {
                QThread::msleep(100);
                moved = x.screenshot().copy(outer) != before;
            }
        }
        if (!moved) {
            return false;
        }
    }
    return true;
}

bool writePictures(const QString& pictures) {
    // Channel values stay in range: 2 * 96 = 192 and 4 * 60 = 240.
    QImage picture(97, 61, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int xx = 0; xx < picture.width(); ++xx) {
            picture.setPixel(xx, y, qRgb(2 * xx, 4 * y, 128));
        }
    }
    // The same picture is saved as a BMP, a JPEG and a BMP with a non-ASCII name, for the dialogs
    // to find in the sandbox's Pictures folder.
    return QDir().mkpath(pictures) && picture.save(pictures + "/p.bmp", "BMP") &&
           picture.save(pictures + "/q.jpg", "JPEG") &&
           picture.save(pictures + "/你的图片.BMP", "BMP");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    long seconds = 600;
    auto seed = static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch());
    // Three operands are required. Options follow from index 4 in pairs, and an unknown option, a
    // missing value or a non-numeric value makes the usage wrong.
    bool valid = arguments.size() >= 4;
    for (qsizetype i = 4; valid && i < arguments.size(); i += 2) {
        bool ok = i + 1 < arguments.size();
        if (ok && arguments[i] == "--seconds") {
            seconds = arguments[i + 1].toLong(&ok);
        } else if (ok && arguments[i] == "--seed") {
            seed = arguments[i + 1].toUInt(&ok);
        } else {
            ok = false;
        }
        valid = ok;
    }
    if (!valid) {
        std::fputs("usage: kelmora_monkey PROGRAM SANDBOX_RUN SANDBOX [--seconds S] [--seed N]\n",
                   stderr);
        return 2;
    }
    const QString sandbox = QDir(arguments[3]).absolutePath();
    // The sandbox is emptied on every run, so nothing from an earlier run is left.
    QDir(sandbox).removeRecursively();
    if (!writePictures(sandbox + "/home/Pictures")) {
        std::fputs("monkey: could not make the sandbox\n", stderr);
        return 1;
    }
    // The seed is printed before anything can fail, so a run can be replayed with it.
    std::printf("monkey: seed %u, %ld seconds, sandbox %s\n", seed, seconds, qPrintable(sandbox));
    std::fflush(stdout);

    XvfbSession x;
    if (!x.running()) {
        std::fputs("monkey: Xvfb did not start\n", stderr);
        return 1;
    }
    QProcessEnvironment extra;
    // HOME and the runtime folder point into the sandbox, so dialogs start there.
    extra.insert("HOME", sandbox + "/home");
    extra.insert("XDG_RUNTIME_DIR", sandbox + "/run");
    extra.insert("TMPDIR", "/tmp");
    // Runs SANDBOX_RUN with the sandbox folder, then "--" and the program to start.
    ProgramSession program(x, {arguments[2], sandbox, "--", arguments[1]}, extra);
    if (program.window().isEmpty()) {
        std::fputs("monkey: the program's window did not come\n", stderr);
        if (auto report = program.sanitizerReport()) {
            std::printf("%s\n", qPrintable(*report));
        }
        return 1;
    }
    QThread::msleep(500); // first paint

    Monkey monkey(x, program, seed);
    QElapsedTimer clock;
    clock.start();
    long steps = 0;
    bool failed = false;
    while (clock.elapsed() < seconds * 1000 && !failed) {
        monkey.step();
        ++steps;
        if (steps % kStepsPerCheck == 0) {
            // The checks run in order, so a dead program is reported before a sanitizer report,
            // and either is reported before a failed nudge. The message queries the same
            // conditions again to name the cause.
            if (!program.alive() || program.sanitizerReport() || !answers(x, program)) {
                std::printf("monkey: FAILED after step %ld: %s\n", steps,
                            !program.alive()            ? "the program ended"
                            : program.sanitizerReport() ? "a sanitizer report"
                                                        : "a nudge does not move the canvas");
                failed = true;
            } else if (steps % (10 * kStepsPerCheck) == 0) {
                std::printf("monkey: %ld steps, RSS %.1f MiB\n", steps,
                            static_cast<double>(program.resident().total) / (1024.0 * 1024.0));
                std::fflush(stdout);
            }
        }
    }
    // The program is closed only when the run has not already failed. A failed run leaves exitCode
    // empty and is not tested again below.
    const std::optional<int> exitCode = failed ? std::nullopt : program.close();
    if (auto report = program.sanitizerReport()) {
        std::printf("monkey: FAILED: a sanitizer report\n%s\n", qPrintable(*report));
        failed = true;
    }
    // The run has not failed here, so exitCode came from close(). An empty optional also compares
    // unequal to 0, and is reported as a crash.
    if (!failed && exitCode != 0) {
        std::printf("monkey: FAILED: the program ended with %s\n",
                    exitCode ? qPrintable(QString::number(*exitCode)) : "a crash");
        failed = true;
    }
    std::printf("monkey: %s: %ld steps in %lld s, seed %u (replay: MONKEY_SEED=%u)\n",
                failed ? "FAILED" : "passed", steps, clock.elapsed() / 1000, seed, seed);
    return failed ? 1 : 0;
}
