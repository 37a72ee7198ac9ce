// SPDX-License-Identifier: MIT
// kelmora-convert confined, run for real through its test build with a probe reader: after
// confinement nothing a decoder does reaches a file outside the output folders, the network or
// another program, in every mode; the same probe succeeds with --no-sandbox, so the test can
// fail; and a kernel without Landlock leaves the run going, said once in --verbose.
#include "tests/support/converter_command_line.h"

#include <QDir>
#include <csignal>
#include <sys/resource.h>

namespace kelmora {
namespace {

using testing::contentOf;
using testing::ConverterCommandLine;
using testing::Finished;

// The sanitizers' run time needs to read and to make system calls of its own: their builds keep
// only the writing part of the confinement (cli/confinement.cpp).
#ifdef KELMORA_SANITIZER_BUILD
constexpr bool kFullConfinement = false;
#else
constexpr bool kFullConfinement = true;
#endif

enum class Mode { FileToFile, Batch, StandardStreams, Chunks };

struct ModeCase {
    const char* name;
    Mode mode;
};

constexpr ModeCase kModes[] = {
    {"file_to_file", Mode::FileToFile},
    {"batch_on_two_threads", Mode::Batch},
    {"standard_input_to_output", Mode::StandardStreams},
    {"chunks_in_worker_processes", Mode::Chunks},
};

// Sources in the chunked batch: more than one process may hold under the limit below.
constexpr int kChunked = 45;
// RLIMIT_NOFILE of the chunked batch: with one job, some 20 SOURCEs a chunk.
constexpr rlim_t kFewDescriptors = 64;

class Sandbox : public ConverterCommandLine, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override {
        ConverterCommandLine::SetUp();
        ASSERT_TRUE(QDir(path()).mkpath("elsewhere"));
        ASSERT_TRUE(QDir(path()).mkpath("many"));
        for (int n = 0; n < kChunked; ++n) {
            ASSERT_TRUE(QFile::link(path("rose.bmp"), path(QString("many/%1.bmp").arg(n))) ||
                        QFile::copy(path("rose.bmp"), path(QString("many/%1.bmp").arg(n))));
        }
        program_ = KELMORA_CONVERT_PROBE;
    }

    // The run of `mode` with the probe trying `attempts`; `extra` goes before the operands.
    Finished probe(Mode mode, const QString& attempts, std::vector<std::string> extra = {}) {
        const QList<std::pair<QString, QString>> variables = {
            {"KELMORA_PROBE", attempts}, {"KELMORA_PROBE_OUTSIDE", path("elsewhere/written")}};
        std::vector<std::string> arguments = std::move(extra);
        const auto noCore = [] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        };
        switch (mode) {
        case Mode::FileToFile:
            arguments.insert(arguments.end(), {"rose.bmp", "out/rose.jpg"});
            return run(arguments, {}, noCore, variables);
        case Mode::Batch:
            arguments.insert(arguments.end(), {"-j", "2", "-d", "out", "rose.bmp", "leaf.png"});
            return run(arguments, {}, noCore, variables);
        case Mode::StandardStreams:
            arguments.insert(arguments.end(), {"-", "-"});
            return run(arguments, "rose.bmp", noCore, variables);
        case Mode::Chunks:
            arguments.insert(arguments.end(), {"-j", "1", "-d", "out"});
            for (int n = 0; n < kChunked; ++n) {
                arguments.push_back(QString("many/%1.bmp").arg(n).toStdString());
            }
            return run(
                arguments, {},
                [noCore] {
                    noCore();
                    const rlimit few{kFewDescriptors, kFewDescriptors};
                    ::setrlimit(RLIMIT_NOFILE, &few);
                },
                variables);
        }
        return {};
    }

    // How many times the probe said `line`.
    static qsizetype said(const Finished& finished, const QByteArray& line) {
        return finished.err.count("probe: " + line + "\n");
    }

    // The run wrote every JPEG of its mode, each as the converter writes it.
    void expectEveryTarget(Mode mode, const Finished& finished) {
        const QByteArray rose = reference("rose.bmp", {});
        switch (mode) {
        case Mode::FileToFile:
            EXPECT_EQ(contentOf(path("out/rose.jpg")), rose);
            break;
        case Mode::Batch:
            EXPECT_EQ(contentOf(path("out/rose.jpg")), rose);
            EXPECT_EQ(contentOf(path("out/leaf.jpg")), reference("leaf.png", {}));
            break;
        case Mode::StandardStreams:
            EXPECT_EQ(finished.out, rose);
            break;
        case Mode::Chunks:
            EXPECT_EQ(filesIn("out").size(), kChunked);
            for (int n = 0; n < kChunked; ++n) {
                EXPECT_EQ(contentOf(path(QString("out/%1.jpg").arg(n))), rose) << n;
            }
            break;
        }
    }

    // How many conversions the mode runs.
    static int conversionsOf(Mode mode) {
        return mode == Mode::Batch ? 2 : mode == Mode::Chunks ? kChunked : 1;
    }
};

// A file outside the output folders can be neither read nor made; the conversion goes on as
// usual. With --no-sandbox the same probe opens both.
TEST_P(Sandbox, AConfinedDecoderReadsAndWritesNothingOutsideTheOutputFolders) {
    const Mode mode = GetParam().mode;
    const Finished confined = probe(mode, "read,write");
    EXPECT_EQ(confined.status, 0) << confined.err.toStdString();
    EXPECT_EQ(said(confined, "write: EACCES"), conversionsOf(mode)) << confined.err.toStdString();
    EXPECT_EQ(said(confined, kFullConfinement ? "read: EACCES" : "read: opened"),
              conversionsOf(mode))
        << confined.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("elsewhere/written")));
    expectEveryTarget(mode, confined);

    const Finished free = probe(mode, "read,write", {"--no-sandbox"});
    EXPECT_EQ(free.status, 0) << free.err.toStdString();
    EXPECT_EQ(said(free, "read: opened"), conversionsOf(mode)) << free.err.toStdString();
    EXPECT_EQ(said(free, "write: opened"), conversionsOf(mode)) << free.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("elsewhere/written")));
}

// A socket or another program ends the process with SIGSYS before the call is made; a batch in
// worker processes loses only the workers, and says so for each of their SOURCEs.
TEST_P(Sandbox, AConfinedDecoderThatOpensASocketOrRunsAProgramIsKilled) {
    if (!kFullConfinement) {
        GTEST_SKIP() << "sanitizer builds load no system-call filter";
    }
    const Mode mode = GetParam().mode;
    for (const char* attempt : {"socket", "execve"}) {
        const Finished confined = probe(mode, attempt);
        EXPECT_EQ(said(confined, QByteArray(attempt) + ": opened"), 0) << attempt;
        EXPECT_FALSE(confined.err.contains("probe: execve: ran")) << attempt;
        if (mode == Mode::Chunks) {
            EXPECT_EQ(confined.status, 3) << attempt;
            EXPECT_EQ(confined.err.count(": the conversion was stopped by signal 31 (Bad system "
                                         "call)\n"),
                      kChunked)
                << confined.err.toStdString();
            EXPECT_TRUE(confined.summary.startsWith(
                QString("kelmora-convert: 0 converted, 0 damaged, 0 skipped, %1 failed")
                    .arg(kChunked)
                    .toUtf8()))
                << confined.summary.toStdString();
        } else {
            EXPECT_EQ(confined.signal, SIGSYS) << attempt << ": " << confined.err.toStdString();
        }
        EXPECT_TRUE(filesIn("out").isEmpty()) << attempt;
    }
    const Finished socket = probe(mode, "socket", {"--no-sandbox"});
    EXPECT_EQ(socket.status, 0) << socket.err.toStdString();
    EXPECT_EQ(said(socket, "socket: opened"), conversionsOf(mode));
    expectEveryTarget(mode, socket);
    const Finished execve = probe(mode, "execve", {"--no-sandbox"});
    EXPECT_EQ(execve.status, 0);
    EXPECT_EQ(said(execve, "execve: ran"), 1) << "the shell replaced the converter";
}

INSTANTIATE_TEST_SUITE_P(Modes, Sandbox, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// A kernel without Landlock: the run goes on under the system-call filter alone, and --verbose
// says so, once, even in a batch of several worker processes.
TEST_F(ConverterCommandLine, WithoutLandlockTheRunGoesOnAndVerboseSaysSoOnce) {
    program_ = WITHOUT_LANDLOCK;
    std::vector<std::string> arguments = {KELMORA_CONVERT, "--verbose", "-j", "1", "-d", "out"};
    for (int n = 0; n < 30; ++n) {
        const QString name = QString("copy%1.bmp").arg(n);
        ASSERT_TRUE(QFile::copy(path("rose.bmp"), path(name)));
        arguments.push_back(name.toStdString());
    }
    const Finished finished = run(arguments, {}, [] {
        const rlimit few{kFewDescriptors, kFewDescriptors};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    EXPECT_EQ(finished.status, 0) << finished.err.toStdString();
    EXPECT_EQ(finished.err.count("kelmora-convert: not confined by Landlock: the kernel does not "
                                 "offer it\n"),
              1)
        << finished.err.toStdString();
    EXPECT_EQ(finished.err.count(kFullConfinement
                                     ? "kelmora-convert: system calls filtered by seccomp\n"
                                     : "kelmora-convert: no system-call filter: this build runs "
                                       "under sanitizers\n"),
              1)
        << finished.err.toStdString();
    EXPECT_EQ(filesIn("out").size(), 30);
    EXPECT_EQ(contentOf(path("out/copy29.jpg")), reference("rose.bmp", {}));
}

} // namespace
} // namespace kelmora
