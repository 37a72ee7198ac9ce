// SPDX-License-Identifier: MIT
// kelmora-convert over batches, run for real: folders kept, targets that exist, a run resumed
// after it was killed, the run log, and what standard error shows on a terminal and in a file.
#include "tests/support/colour_fixtures.h"
#include "tests/support/converter_command_line.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/time.h>
#include <unistd.h>

namespace kelmora {
namespace {

using testing::contentOf;
using testing::ConverterCommandLine;
using testing::Finished;
using testing::Rgb;

// Every file under the folder, by its path below it, sorted.
QStringList treeOf(const QString& folder) {
    QStringList files;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        files << QDir(folder).relativeFilePath(walk.next());
    }
    files.sort();
    return files;
}

QStringList linesOf(const QByteArray& text) {
    QStringList lines = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

class ConverterBatch : public ConverterCommandLine {
protected:
    void SetUp() override {
        ConverterCommandLine::SetUp();
        for (const char* folder : {"a/deep/er", "b", "sub"}) {
            ASSERT_TRUE(QDir(path()).mkpath(folder));
        }
        for (const char* copy : {"a/x.png", "a/deep/er/y.png", "sub/z.png"}) {
            ASSERT_TRUE(QFile::copy(path("leaf.png"), path(copy)));
        }
        ASSERT_TRUE(QFile::copy(path("rose.bmp"), path("b/x.bmp")));
    }
};

struct BatchRun {
    std::vector<std::string> arguments;
    int status;
    // The lines on standard error besides the summary, without "kelmora-convert: ".
    QStringList lines;
};

struct BatchCase {
    const char* name;
    std::vector<BatchRun> runs;
    // The files under out afterwards, each with the source whose JPEG it must be.
    std::vector<std::pair<QString, QString>> written;
};

const BatchCase kBatchCases[] = {
    {"TwoSourcesForOneTargetInOneRun",
     {{{"-d", "out", "a/x.png", "b/x.bmp"},
       4,
       {"b/x.bmp: out/x.jpg is already the target of a/x.png"}}},
     {{"x.jpg", "leaf.png"}}},
    {"NoClobberAcrossTwoRuns",
     {{{"--no-clobber", "-d", "out", "a/x.png"}, 0, {}},
      {{"--no-clobber", "-d", "out", "b/x.bmp", "sub/z.png"}, 4, {"out/x.jpg: already exists"}}},
     {{"x.jpg", "leaf.png"}, {"z.jpg", "leaf.png"}}},
    {"NoClobberOnASingleTarget",
     {{{"rose.bmp", "out/r.jpg"}, 0, {}},
      {{"--no-clobber", "leaf.png", "out/r.jpg"}, 4, {"out/r.jpg: already exists"}}},
     {{"r.jpg", "rose.bmp"}}},
    {"KeepFoldersNested",
     {{{"--keep-folders", "-d", "out", "a/x.png", "./a/deep/er/y.png", "b/x.bmp"}, 0, {}}},
     {{"a/deep/er/y.jpg", "leaf.png"}, {"a/x.jpg", "leaf.png"}, {"b/x.jpg", "rose.bmp"}}},
    {"KeepFoldersBelowABase",
     {{{"--keep-folders", "--base=a", "-d", "out", "a/x.png", "a/deep/../deep/er/y.png", "b/x.bmp"},
       4,
       {"b/x.bmp: is outside the base folder a"}}},
     {{"deep/er/y.jpg", "leaf.png"}, {"x.jpg", "leaf.png"}}},
    {"KeepFoldersOfASourceOutsideTheCurrentFolder",
     {{{"--keep-folders", "-d", "out", "../outside.png", "sub/z.png"},
       4,
       {"../outside.png: is outside the current folder, the base of --keep-folders (--base "
        "names another)"}}},
     {{"sub/z.jpg", "leaf.png"}}},
};

class BatchCases : public ConverterBatch, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchCases, WriteTheTargetsTheyNameAndRefuseTheRestWithAReason) {
    const BatchCase& batch = GetParam();
    for (const BatchRun& run : batch.runs) {
        const Finished result = this->run(run.arguments);
        EXPECT_EQ(result.status, run.status) << result.err.toStdString();
        QStringList expected;
        for (const QString& line : run.lines) {
            expected << "kelmora-convert: " + line;
        }
        expected.sort();
        EXPECT_EQ(linesOf(result.err), expected);
    }
    QStringList expectedTree;
    for (const auto& [target, source] : batch.written) {
        expectedTree << target;
        EXPECT_TRUE(contentOf(path("out/" + target)) == reference(source, {}))
            << target.toStdString();
    }
    expectedTree.sort();
    EXPECT_EQ(treeOf(path("out")), expectedTree);
}

INSTANTIATE_TEST_SUITE_P(Converter, BatchCases, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A batch killed halfway is resumed by running it again with --skip-existing: only the sources
// without a complete, newer target are converted, and the kill left no partial file behind.
TEST_F(ConverterBatch, SkipExistingResumesABatchKilledHalfway) {
    // Five small sources, then many links to a large one: the kill lands after the fifth target
    // however busy the machine is, since what is left takes seconds, not the few milliseconds a
    // slow poll could miss.
    constexpr int kSmall = 5;
    constexpr int kSources = 40;
    std::vector<std::string> arguments = {"-j", "1", "-d", "out"};
    std::uint32_t state = 99;
    const auto noise = [&state](int, int) {
        state = state * 1664525u + 1013904223u;
        return Rgb{static_cast<std::uint8_t>(state >> 24), static_cast<std::uint8_t>(state >> 16),
                   static_cast<std::uint8_t>(state >> 8)};
    };
    folder_.put("small.bmp", testing::bmp24(64, 48, noise));
    folder_.put("large.bmp", testing::bmp24(2000, 1500, noise));
    ASSERT_TRUE(QDir(path()).mkpath("many"));
    for (int n = 0; n < kSources; ++n) {
        const QString name = QString("many/%1.bmp").arg(n, 2, 10, QChar('0'));
        if (n < kSmall) {
            ASSERT_TRUE(QFile::copy(path("small.bmp"), path(name)));
        } else {
            ASSERT_EQ(::link(QFile::encodeName(path("large.bmp")).constData(),
                             QFile::encodeName(path(name)).constData()),
                      0);
        }
        arguments.push_back(name.toStdString());
    }
    QProcess killed;
    killed.setWorkingDirectory(path());
    QStringList list;
    for (const std::string& argument : arguments) {
        list << QString::fromStdString(argument);
    }
    killed.start(program_, list);
    ASSERT_TRUE(killed.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (filesIn("out").size() < kSmall && waited.elapsed() < 30000) {
        QThread::msleep(2);
    }
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    killed.waitForFinished(10000);
    const int before = static_cast<int>(filesIn("out").size());
    ASSERT_GE(before, kSmall);
    ASSERT_LT(before, kSources) << "the first run ended before it was killed";
    for (const QString& name : filesIn("out")) {
        EXPECT_TRUE(name.endsWith(".jpg")) << "left behind: " << name.toStdString();
    }
    // A source changed after its target was made is converted again.
    const QString changed = "many/00.bmp";
    const timeval later[2] = {{::time(nullptr) + 60, 0}, {::time(nullptr) + 60, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path(changed)).constData(), later), 0);

    arguments.insert(arguments.begin(), {"--skip-existing", "--log=run.jsonl"});
    const Finished resumed = run(arguments);
    EXPECT_EQ(resumed.status, 0) << resumed.err.toStdString();
    EXPECT_TRUE(resumed.summary.startsWith(
        QString("kelmora-convert: %1 converted, 0 damaged, %2 skipped, 0 "
                "failed in ")
            .arg(kSources - before + 1)
            .arg(before - 1)
            .toUtf8()))
        << resumed.summary.toStdString();
    int skipped = 0;
    for (const QByteArray& line : contentOf(path("run.jsonl")).split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("status").toString() == "skipped") {
            ++skipped;
            EXPECT_NE(entry.value("source").toString(), changed);
        }
    }
    EXPECT_EQ(skipped, before - 1);
    const QByteArray small = reference("small.bmp", {});
    const QByteArray large = reference("large.bmp", {});
    const QStringList targets = filesIn("out");
    ASSERT_EQ(targets.size(), kSources);
    for (int n = 0; n < kSources; ++n) {
        EXPECT_TRUE(contentOf(path("out/" + targets[n])) == (n < kSmall ? small : large))
            << targets[n].toStdString();
    }
}

// Each SOURCE gets one JSON line, written as it finishes, whose status and exit agree with what
// the run said and with its exit status; a second run adds its lines after the first's.
TEST_F(ConverterBatch, TheLogHasAJsonLineForEachSourceThatAgreesWithTheRun) {
    const Finished first = run({"-j", "2", "--log=run.jsonl", "-d", "out", "a/x.png", "notes.txt",
                                "absent.bmp", "b/x.bmp"});
    EXPECT_EQ(first.status, 4);
    const Finished second = run({"--log=run.jsonl", "--skip-existing", "-d", "out", "a/x.png"});
    EXPECT_EQ(second.status, 0);
    struct Expected {
        const char* source;
        const char* status;
        int exit;
        const char* reason;
    };
    const Expected expected[] = {
        {"a/x.png", "converted", 0, nullptr},
        {"notes.txt", "failed", 3, "notes.txt: not a picture that can be read"},
        {"absent.bmp", "failed", 1, nullptr},
        {"b/x.bmp", "failed", 4, "b/x.bmp: out/x.jpg is already the target of a/x.png"},
        {"a/x.png", "skipped", 0, nullptr},
    };
    const QList<QByteArray> lines = contentOf(path("run.jsonl")).split('\n');
    ASSERT_EQ(lines.size(), std::size(expected) + 1) << "one line each, each ended by a newline";
    EXPECT_TRUE(lines.back().isEmpty());
    QStringList failureLines;
    for (std::size_t n = 0; n < std::size(expected); ++n) {
        QJsonParseError error{};
        const QJsonObject entry =
            QJsonDocument::fromJson(lines[static_cast<int>(n)], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError)
            << lines[static_cast<int>(n)].toStdString();
        // The first run's lines come in the order its workers finished.
        const auto match = std::ranges::find_if(expected, [&](const Expected& e) {
            return entry.value("source").toString() == e.source &&
                   entry.value("status").toString() == e.status;
        });
        ASSERT_NE(match, std::end(expected)) << lines[static_cast<int>(n)].toStdString();
        EXPECT_EQ(entry.value("exit").toInt(-1), match->exit);
        const bool failed = QString(match->status) == "failed";
        EXPECT_EQ(entry.value("reason").isString(), failed);
        if (match->reason != nullptr) {
            EXPECT_EQ(entry.value("reason").toString(), match->reason);
        }
        if (failed) {
            failureLines << "kelmora-convert: " + entry.value("reason").toString();
        }
        EXPECT_GE(entry.value("milliseconds").toInt(-1), 0);
        if (QString(match->status) == "converted") {
            EXPECT_EQ(entry.value("target").toString(), "out/x.jpg");
            EXPECT_EQ(entry.value("input_bytes").toInteger(), QFileInfo(path("a/x.png")).size());
            EXPECT_EQ(entry.value("output_bytes").toInteger(), QFileInfo(path("out/x.jpg")).size());
        }
    }
    failureLines.sort();
    EXPECT_EQ(failureLines, linesOf(first.err));
    EXPECT_TRUE(first.summary.startsWith(
        "kelmora-convert: 1 converted, 0 damaged, 0 skipped, 3 failed in "))
        << first.summary.toStdString();
}

// On a terminal, standard error shows a line of progress, redrawn in place and erased before
// the summary; in a file, only failures and the summary; with --quiet, only failures.
TEST_F(ConverterBatch, ProgressOnATerminalOnlyAndTheSummaryUnlessQuiet) {
    int terminal = -1;
    int child = -1;
    ASSERT_EQ(::openpty(&terminal, &child, nullptr, nullptr, nullptr), 0);
    const Finished onTerminal = run({"-d", "out", "a/x.png", "notes.txt", "sub/z.png"}, {},
                                    [child] { ::dup2(child, STDERR_FILENO); });
    ::close(child);
    QByteArray shown;
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<int>(got));
    }
    ::close(terminal);
    EXPECT_EQ(onTerminal.status, 3);
    EXPECT_TRUE(shown.contains("\r0/3 files\x1b[K") || shown.contains("/3 files, "))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("kelmora-convert: notes.txt: not a picture that can be read"));
    EXPECT_TRUE(
        shown.contains("\r\x1b[Kkelmora-convert: 2 converted, 0 damaged, 0 skipped, 1 failed in "))
        << "the progress line is erased before the summary: " << shown.toStdString();

    const Finished inAFile = run({"-d", "out2", "a/x.png", "notes.txt", "sub/z.png"});
    EXPECT_EQ(inAFile.err.toStdString(),
              "kelmora-convert: notes.txt: not a picture that can be read\n");
    EXPECT_TRUE(
        inAFile.summary.startsWith("kelmora-convert: 2 converted, 0 damaged, 0 skipped, 1 failed"));

    const Finished quiet = run({"--quiet", "-d", "out3", "a/x.png", "notes.txt"});
    EXPECT_EQ(quiet.err.toStdString(),
              "kelmora-convert: notes.txt: not a picture that can be read\n");
    EXPECT_TRUE(quiet.summary.isEmpty());
}

// The default --jobs is the processors the process may run on: pinned to one, it converts one
// file at a time, so a small file listed after a large one finishes after it. Free to use two,
// the small one finishes first, which shows that the order tells the workers apart.
TEST_F(ConverterBatch, TheDefaultJobsFollowTheProcessorsTheProcessMayRunOn) {
    std::uint32_t state = 5;
    folder_.put("large.bmp", testing::bmp24(3000, 2000, [&state](int, int) {
                    state = state * 1664525u + 1013904223u;
                    return Rgb{static_cast<std::uint8_t>(state >> 24),
                               static_cast<std::uint8_t>(state >> 16),
                               static_cast<std::uint8_t>(state >> 8)};
                }));
    const auto firstLogged = [this](const std::function<void()>& inChild) {
        QFile::remove(path("run.jsonl"));
        const Finished result =
            run({"--log=run.jsonl", "-d", "out", "large.bmp", "leaf.png"}, {}, inChild);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        return QJsonDocument::fromJson(contentOf(path("run.jsonl")).split('\n').front())
            .object()
            .value("source")
            .toString();
    };
    EXPECT_EQ(firstLogged([] {
                  cpu_set_t one;
                  CPU_ZERO(&one);
                  CPU_SET(::sched_getcpu(), &one);
                  if (::sched_setaffinity(0, sizeof one, &one) != 0) {
                      ::_exit(98);
                  }
              }),
              "large.bmp");
    cpu_set_t mine;
    if (::sched_getaffinity(0, sizeof mine, &mine) == 0 && CPU_COUNT(&mine) >= 2) {
        EXPECT_EQ(firstLogged({}), "leaf.png");
    }
}

// --max-size makes a thumbnail: the size of the picture's shape that fits the box, each pixel
// the mean of what it covers, which ImageMagick's box filter comes close to (not exactly: it
// weighs whole pixels). A JPEG is decoded at an eighth of its size first (8 x 8 means), then
// boxed from 80 to 64 columns: a kernel a little unlike one 10 x 10 box, which this picture's
// waves show as a few levels (on photos the mean difference is under 2). A picture smaller than the
// box is written as without the option.
TEST_F(ConverterBatch, MaxSizeMakesThumbnailsCloseToImageMagicksBoxFilter) {
    if (QStandardPaths::findExecutable("convert").isEmpty()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const auto smooth = [](int w, int h) {
        return [w, h](int x, int y) {
            return Rgb{
                static_cast<std::uint8_t>(255 * x / w), static_cast<std::uint8_t>(255 * y / h),
                static_cast<std::uint8_t>(128 + 100 * std::sin(x / 7.0) * std::cos(y / 5.0))};
        };
    };
    folder_.put("landscape.png", testing::pngRgb(300, 200, smooth(300, 200)));
    folder_.put("portrait.bmp", testing::bmp24(120, 300, smooth(120, 300)));
    folder_.put("column.bmp", testing::bmp24(1, 300, smooth(1, 300)));
    folder_.put("photo.bmp", testing::bmp24(640, 480, smooth(640, 480)));
    ASSERT_EQ(ConvertImageFile(QFile::encodeName(path("photo.bmp")).constData(),
                               QFile::encodeName(path("photo.jpg")).constData(), 0, 95, 1, 0),
              kConverted);
    struct Case {
        const char* source;
        int width, height;
        double meanDifference;
        int largestDifference;
    };
    const Case cases[] = {
        {"landscape.png", 64, 43, 1.5, 12},
        {"portrait.bmp", 26, 64, 1.5, 12},
        {"column.bmp", 1, 64, 1.5, 12},
        {"photo.jpg", 64, 48, 3.5, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Finished made =
            run({"-q", "100", "--sample=1x1", "--max-size=64x64", c.source, "out/thumbnail.jpg"});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        const QByteArray written = contentOf(path("out/thumbnail.jpg"));
        const testing::DecodedJpeg ours =
            testing::decodeJpeg(testing::Bytes(written.begin(), written.end()));
        ASSERT_EQ(ours.width, c.width);
        ASSERT_EQ(ours.height, c.height);
        QProcess magick;
        magick.start("convert", {path(c.source), "-filter", "box", "-resize", "64x64", "-depth",
                                 "8", "rgb:-"});
        ASSERT_TRUE(magick.waitForFinished(60000));
        const QByteArray theirs = magick.readAllStandardOutput();
        ASSERT_EQ(static_cast<std::size_t>(theirs.size()), ours.pixels.size());
        double total = 0;
        int largest = 0;
        for (std::size_t at = 0; at < ours.pixels.size(); ++at) {
            const int difference =
                std::abs(ours.pixels[at] - static_cast<std::uint8_t>(theirs[static_cast<int>(at)]));
            total += difference;
            largest = std::max(largest, difference);
        }
        const double mean = total / static_cast<double>(ours.pixels.size());
        EXPECT_LE(mean, c.meanDifference);
        EXPECT_LE(largest, c.largestDifference);
        std::printf("%s: mean difference %.2f, largest %d\n", c.source, mean, largest);
    }
    const Finished small = run({"--max-size=64x64", "leaf.png", "out/leaf.jpg"});
    EXPECT_EQ(small.status, 0);
    EXPECT_TRUE(contentOf(path("out/leaf.jpg")) == reference("leaf.png", {}));
}

// A --log that names one of the run's files, or a folder, is refused before any conversion: the
// records would go into a picture, or be lost when the conversion replaces the file.
TEST_F(ConverterBatch, ALogThatIsASourceATargetOrAFolderIsRefusedAndLeftAsItWas) {
    ASSERT_TRUE(QFile::link(path("a/x.png"), path("link-to-x.png")));
    const struct {
        const char* log;
        const char* line;
    } cases[] = {
        {"a/x.png", "a/x.png: not a log: it is the SOURCE a/x.png of this run"},
        {"link-to-x.png", "link-to-x.png: not a log: it is the SOURCE a/x.png of this run"},
        {"out/x.jpg", "out/x.jpg: not a log: it is the TARGET out/x.jpg of this run"},
        {"out/../out/y.jpg", "out/../out/y.jpg: not a log: it is the TARGET out/y.jpg of this run"},
        {"sub", "sub: not a log: Is a directory"},
    };
    const QByteArray picture = contentOf(path("a/x.png"));
    for (const auto& each : cases) {
        const Finished finished =
            run({"-d", "out", std::string("--log=") + each.log, "a/x.png", "a/deep/er/y.png"});
        EXPECT_EQ(finished.status, 7) << each.log;
        EXPECT_EQ(finished.err.toStdString(), std::string("kelmora-convert: ") + each.line + "\n");
        EXPECT_EQ(filesIn("out"), QStringList()) << each.log;
        EXPECT_TRUE(contentOf(path("a/x.png")) == picture);
    }
}

// A log that an earlier run left ending inside a line gets that line ended first.
TEST_F(ConverterBatch, ALogEndingInsideALineGetsItsNextRecordOnALineOfItsOwn) {
    folder_.put("run.jsonl", std::string_view("{\"source\":\"cut short"));
    EXPECT_EQ(run({"-d", "out", "--log=run.jsonl", "a/x.png"}).status, 0);
    const QList<QByteArray> lines = contentOf(path("run.jsonl")).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "{\"source\":\"cut short");
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value("source").toString(), "a/x.png");
    EXPECT_TRUE(lines[2].isEmpty());
}

// With standard error closed by the caller, the failures and the summary are not written into
// the log, which would otherwise take descriptor 2.
TEST_F(ConverterBatch, WithStandardErrorClosedTheLogHoldsOnlyItsRecords) {
    const Finished finished = run({"-d", "out", "--log=run.jsonl", "a/x.png", "notes.txt"}, {},
                                  [] { ::close(STDERR_FILENO); });
    EXPECT_EQ(finished.status, 3);
    const QList<QByteArray> lines = contentOf(path("run.jsonl")).split('\n');
    ASSERT_EQ(lines.size(), 3);
    for (const QByteArray& line : lines.mid(0, 2)) {
        QJsonParseError error{};
        QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
}

// On a full disk every record in the log is whole: a record cut by the disk is taken back, and
// the run ends with status 4.
TEST_F(ConverterBatch, OnAFullDiskEveryRecordOfTheLogIsWhole) {
    std::vector<std::string> arguments{"-c",
                                       "\"$0\" -d out --log=small/run.jsonl \"$@\"; "
                                       "echo \"status $?\" >&2; cat small/run.jsonl",
                                       KELMORA_CONVERT};
    ASSERT_TRUE(QDir(path()).mkpath("small"));
    for (int n = 0; n < 60; ++n) {
        const QString copy = QString("many/a-longer-name-for-a-longer-record-%1.png").arg(n);
        ASSERT_TRUE(QDir(path()).mkpath("many"));
        ASSERT_TRUE(QFile::copy(path("leaf.png"), path(copy)));
        arguments.push_back(copy.toStdString());
    }
    program_ = "/bin/sh";
    const std::string small = QFile::encodeName(path("small")).toStdString();
    const Finished finished = run(arguments, {}, [small] {
        // A tmpfs of its own, full but for one page.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
            ::_exit(96);
        }
        const std::string filler = small + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        static const char block[4096] = {};
        off_t size = 0;
        for (ssize_t wrote = 0; fd >= 0 && (wrote = ::write(fd, block, sizeof block)) > 0;) {
            size += wrote;
        }
        if (fd < 0 || ::ftruncate(fd, size - 4096) != 0 || ::close(fd) != 0) {
            ::_exit(95);
        }
    });
    if (finished.status == 96) {
        GTEST_SKIP() << "this process may not mount a tmpfs of its own";
    }
    EXPECT_TRUE(finished.err.contains("small/run.jsonl: the log cannot be written: " +
                                      testing::systemReason(ENOSPC).toUtf8()));
    EXPECT_TRUE(finished.err.contains("status 4\n")) << finished.err.toStdString();
    const QList<QByteArray> lines = finished.out.split('\n');
    ASSERT_GT(lines.size(), 2);
    EXPECT_LT(lines.size(), 60) << "the page held every record";
    EXPECT_TRUE(lines.back().isEmpty()) << "the log ends with a whole line";
    for (const QByteArray& line : lines.mid(0, lines.size() - 1)) {
        QJsonParseError error{};
        QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
}

// Names with a newline, an escape sequence or a byte that is not UTF-8 are quoted in the lines
// that name them: one failure stays one line, and the terminal is not moved.
TEST_F(ConverterBatch, NamesThatWouldMoveTheTerminalAreQuotedOnOneLine) {
    static constexpr char kNames[] = "a\nb.png\0\x1b[31mred.png\0x\xff.png";
    folder_.put("list", std::string_view(kNames, sizeof kNames));
    const Finished finished = run({"-d", "out", "-0", "--files-from=list"});
    EXPECT_EQ(finished.status, 1);
    const std::string absent = ": cannot be opened: " + testing::systemReason(ENOENT).toStdString();
    EXPECT_EQ(linesOf(finished.err), linesOf(QByteArray::fromStdString(
                                         "kelmora-convert: 'a'$'\\n''b.png'" + absent +
                                         "\nkelmora-convert: $'\\033''[31mred.png'" + absent +
                                         "\nkelmora-convert: 'x'$'\\377''.png'" + absent + "\n")));
}

} // namespace
} // namespace kelmora
