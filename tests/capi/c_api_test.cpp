// SPDX-License-Identifier: MIT
// libkelmora-convert's C API: a file, a descriptor and bytes in memory give the bytes that
// kelmora-convert writes with the same options (and, for a picture ConvertImageFile reads
// without metadata, the save's bytes), and every refusal has its code and reason.
#include "capi/kelmora_convert.h"
#include "convert/convert_image_file.h"
#include "tests/support/bomb_files.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temporary_folder.h"

#include <QProcess>
#include <QString>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <seccomp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::contentOf;
using testing::Rgb;

// KELMORA_SOURCE_DIR comes from the build, so the fixtures are found wherever the tests run.
const fs::path kFixtures = fs::path(KELMORA_SOURCE_DIR) / "tests/fixtures";

// Each channel is a simple function of the position; for example, (10, 20) gives (50, 140, 30). At
// x = 60, 5 * 60 = 300 wraps to 44 in the byte, but 7 * 36 = 252 and 60 + 36 = 96 stay in range
// for a 61 by 37 picture.
Rgb gradient(int x, int y) {
    return {static_cast<std::uint8_t>(5 * x), static_cast<std::uint8_t>(7 * y),
            static_cast<std::uint8_t>(x + y)};
}

// What kelmora-convert writes for the source with the arguments; empty on failure.
Bytes commandLine(const std::vector<std::string>& options, const fs::path& source,
                  const fs::path& target) {
    QStringList arguments;
    for (const std::string& option : options) {
        arguments << QString::fromStdString(option);
    }
    arguments << QString::fromStdString(source.string()) << QString::fromStdString(target.string());
    QProcess process;
    process.start(KELMORA_CONVERT, arguments);
    // A run that times out after 60 seconds or exits with a non-zero status yields an empty
    // result. The callers assert that it is not empty, so a failing tool stops the case.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    return contentOf(target);
}

Bytes inMemory(const Bytes& bytes, const kelmora_options* options, kelmora_result& result) {
    kelmora_buffer jpeg{};
    result = kelmora_convert_memory(bytes.data(), bytes.size(), options, &jpeg);
    // The bytes are copied out before the buffer is freed. On failure data and size are expected
    // empty, giving an empty vector.
    Bytes written(jpeg.data, jpeg.data + jpeg.size);
    kelmora_buffer_free(&jpeg);
    // kelmora_buffer_free is expected to clear the pointer it freed.
    EXPECT_EQ(jpeg.data, nullptr);
    return written;
}

class CApi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // The odd sizes 61 and 37 keep the width and height from being multiples of a block.
        put("gradient.bmp", testing::bmp24(61, 37, gradient));
        put("gradient.png", testing::pngRgb(61, 37, gradient));
        put("gradient.jpg", testing::jpeg(61, 37, 3, gradient, 90));
        ASSERT_TRUE(
            testing::writeTiff((folder_.path() / "gradient.tif").c_str(), 61, 37, gradient));
    }
    void put(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(testing::put(folder_.path() / name, bytes));
    }
    fs::path at(const std::string& name) const { return folder_.path() / name; }

    testing::TemporaryFolder folder_;
};

// Every reader's kind, by file, by descriptor and from memory, with the defaults and with a set
// of options, against the command line; the save's own formats against ConvertImageFile too.
TEST_F(CApi, FileDescriptorAndMemoryWriteWhatTheCommandLineWrites) {
    struct Case {
        fs::path source;
        // This is true for the four formats the fixtures write in SetUp, which ConvertImageFile is
        // also expected to read.
        bool convertImageFileReads;
    };
    const Case cases[] = {
        {at("gradient.bmp"), true},
        {at("gradient.png"), true},
        {at("gradient.jpg"), true},
        {at("gradient.tif"), true},
        {kFixtures / "interlaced.gif", false},
        {kFixtures / "lossy.webp", false},
        {kFixtures / "icc-exif.webp", false},
        {kFixtures / "heif_gradient.heic", false},
        {kFixtures / "avif_gradient.avif", false},
        {kFixtures / "lossless-alpha.png", false},
    };
    // Each field set here matches one entry of shapedArguments in the same order. For example,
    // background_rgb 0x204080 is the command line's #204080, and the 20 by 20 box is
    // --max-size=20x20.
    kelmora_options shaped;
    kelmora_options_init(&shaped);
    shaped.quality = 90;
    shaped.progressive = 1;
    shaped.sample_h = 1;
    shaped.sample_v = 1;
    shaped.has_background = 1;
    shaped.background_rgb = 0x204080;
    shaped.max_width = 20;
    shaped.max_height = 20;
    const std::vector<std::string> shapedArguments = {
        "-q", "90", "--progressive", "--sample=1x1", "--background=#204080", "--max-size=20x20"};
    struct Settings {
        const char* name;
        const kelmora_options* options;
        std::vector<std::string> arguments;
    };
    const Settings settings[] = {{"defaults", nullptr, {}}, {"shaped", &shaped, shapedArguments}};
    for (const Case& c : cases) {
        for (const Settings& s : settings) {
            SCOPED_TRACE(c.source.filename().string() + ", " + s.name);
            // cli.jpg is overwritten for each case and setting, so each comparison uses that
            // iteration's output.
            const Bytes expected = commandLine(s.arguments, c.source, at("cli.jpg"));
            ASSERT_FALSE(expected.empty());

            const kelmora_result byName =
                kelmora_convert_file(c.source.c_str(), at("file.jpg").c_str(), s.options);
            EXPECT_EQ(byName.code, KELMORA_CONVERTED) << byName.reason;
            EXPECT_STREQ(byName.reason, "");
            EXPECT_TRUE(contentOf(at("file.jpg")) == expected);

            // The source is opened with O_CLOEXEC so that the check after the call can tell
            // whether the descriptor is still open.
            const int fd = ::open(c.source.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const int out = ::open(at("stream.jpg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(out, 0);
            // The nullptr second argument is passed with a readable source descriptor and a
            // writable target one.
            EXPECT_EQ(kelmora_convert_descriptor(fd, nullptr, out, s.options).code,
                      KELMORA_CONVERTED);
            // fcntl on a closed descriptor returns -1, so getting FD_CLOEXEC back shows the
            // library did not close the caller's descriptor.
            EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor stays open";
            ::close(fd);
            ::close(out);
            EXPECT_TRUE(contentOf(at("stream.jpg")) == expected);

            kelmora_result fromMemory{};
            EXPECT_TRUE(inMemory(contentOf(c.source), s.options, fromMemory) == expected);
            EXPECT_EQ(fromMemory.code, KELMORA_CONVERTED) << fromMemory.reason;

            // Only the defaults are compared here, since ConvertImageFile takes its settings as
            // fixed arguments. Its 75 is the quality that kelmora_options_init sets, as
            // OptionsOfTheFirstHeaderKeepWorking checks.
            if (c.convertImageFileReads && s.options == nullptr) {
                ASSERT_EQ(ConvertImageFile(c.source.c_str(), at("save.jpg").c_str(), 0, 75, 1, 0),
                          kConverted);
                EXPECT_TRUE(contentOf(at("save.jpg")) == expected);
            }
        }
    }
}

// A JPEG cut short converts with its own code and the reader's warning, or with strict is
// refused; every warning reaches the caller's function; the detail says what each answer is.
TEST_F(CApi, ADamagedSourceHasACodeOfItsOwnAndStrictRefusesIt) {
    const Bytes whole = testing::jpeg(64, 48, 3, [](int x, int y) {
        return testing::Rgb{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 9};
    });
    // The first two thirds of the JPEG are kept, so a 3000-byte file becomes 2000 bytes, and the
    // scan data ends early.
    put("cut.jpg", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3)));
    std::vector<std::string> heard;
    kelmora_options listening;
    kelmora_options_init(&listening);
    // A lambda without captures converts to a plain function pointer; the vector reaches it
    // through message_context instead.
    listening.on_message = [](int kind, const char* text, void* context) {
        EXPECT_EQ(kind, KELMORA_MESSAGE_DAMAGE);
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    };
    listening.message_context = &heard;
    kelmora_result result =
        kelmora_convert_file(at("cut.jpg").c_str(), at("x.jpg").c_str(), &listening);
    // The cut source still converts, but with the damaged code, and the reader's warning becomes
    // the reason.
    EXPECT_EQ(result.code, KELMORA_CONVERTED_DAMAGED);
    EXPECT_EQ(result.detail, KELMORA_DETAIL_DAMAGED);
    EXPECT_STREQ(result.reason, "Premature end of JPEG file");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "Premature end of JPEG file");
    EXPECT_TRUE(fs::exists(at("x.jpg")));
    fs::remove(at("x.jpg"));

    kelmora_options strict;
    kelmora_options_init(&strict);
    // With strict set, the same warning is a refusal: the code changes while the detail and the
    // reason stay the same, and no target file is left behind.
    strict.strict = 1;
    result = kelmora_convert_file(at("cut.jpg").c_str(), at("x.jpg").c_str(), &strict);
    EXPECT_EQ(result.code, KELMORA_SOURCE_UNREADABLE);
    EXPECT_EQ(result.detail, KELMORA_DETAIL_DAMAGED);
    EXPECT_STREQ(result.reason, "Premature end of JPEG file");
    EXPECT_FALSE(fs::exists(at("x.jpg")));
    kelmora_buffer jpeg{};
    const Bytes cut = contentOf(at("cut.jpg"));
    // The refusal from memory leaves the output buffer unset.
    result = kelmora_convert_memory(cut.data(), cut.size(), &strict, &jpeg);
    EXPECT_EQ(result.code, KELMORA_SOURCE_UNREADABLE);
    EXPECT_EQ(jpeg.data, nullptr);

    // A sound source, bytes no reader knows, and the reason kept past the call.
    result = kelmora_convert_file(at("gradient.bmp").c_str(), at("x.jpg").c_str(), &strict);
    EXPECT_EQ(result.code, KELMORA_CONVERTED);
    EXPECT_EQ(result.detail, KELMORA_DETAIL_NONE);
    put("words.txt", Bytes{'w', 'o', 'r', 'd', 's'});
    result = kelmora_convert_file(at("words.txt").c_str(), at("y.jpg").c_str(), nullptr);
    // Only the detail is checked here, which shows that bytes no reader recognises are reported as
    // an unknown format.
    EXPECT_EQ(result.detail, KELMORA_DETAIL_UNKNOWN_FORMAT);
}

// A program built against 1.0's header passes 1.0's smaller struct, which it filled through the
// exported init; the fields added since take their defaults, and nothing past its end is touched.
// The header's version is the library's: its major, minor and patch begin the library's text.
TEST(CApiVersion, TheHeadersMacrosBeginTheLibrarysVersion) {
    // The trailing dot makes the comparison exact per part. For example, "1.2.3." begins "1.2.3.x"
    // but not "1.2.30", so a patch 3 header cannot pass against a 30 library.
    const std::string version = std::to_string(KELMORA_CONVERT_VERSION_MAJOR) + "." +
                                std::to_string(KELMORA_CONVERT_VERSION_MINOR) + "." +
                                std::to_string(KELMORA_CONVERT_VERSION_PATCH) + ".";
    EXPECT_TRUE(std::string(kelmora_convert_version()).starts_with(version))
        << kelmora_convert_version() << " against " << version;
}

TEST_F(CApi, OptionsOfTheFirstHeaderKeepWorking) {
    // 1.0's struct, as its header declared it.
    struct OptionsOf1_0 {
        std::size_t size;
        int quality, grayscale, optimize, smoothing, progressive, sample_h, sample_v;
        int keep_metadata, has_background;
        unsigned background_rgb;
        int max_width, max_height, no_clobber;
    };
    constexpr std::size_t kFirstSize = sizeof(OptionsOf1_0);
    // The buffer has room for the current struct and is filled with 0xA5. Any byte that init
    // writes past kFirstSize then shows up as a changed value.
    alignas(kelmora_options) unsigned char bytes[sizeof(kelmora_options)];
    std::memset(bytes, 0xA5, sizeof bytes);
    auto* first = reinterpret_cast<kelmora_options*>(bytes);
    // The size passed in is what tells the library which layout the caller has.
    kelmora_options_init_size(first, kFirstSize);
    EXPECT_EQ(first->size, kFirstSize);
    EXPECT_EQ(first->quality, 75);
    for (std::size_t at = kFirstSize; at < sizeof bytes; ++at) {
        EXPECT_EQ(bytes[at], 0xA5) << "byte " << at << " written past 1.0's struct";
    }
    // The same quality is set on the old and the current struct, so identical outputs show that
    // the fields added later took their defaults.
    first->quality = 90;
    const kelmora_result result =
        kelmora_convert_file(at("gradient.bmp").c_str(), at("x.jpg").c_str(), first);
    EXPECT_EQ(result.code, KELMORA_CONVERTED);
    kelmora_options current;
    kelmora_options_init(&current);
    current.quality = 90;
    EXPECT_EQ(kelmora_convert_file(at("gradient.bmp").c_str(), at("y.jpg").c_str(), &current).code,
              KELMORA_CONVERTED);
    EXPECT_TRUE(contentOf(at("x.jpg")) == contentOf(at("y.jpg")));
}

TEST_F(CApi, RefusalsHaveTheConvertersCodesAndAReason) {
    put("words.txt", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    put("existing.jpg", Bytes{'o', 'l', 'd'});
    kelmora_options badQuality;
    kelmora_options_init(&badQuality);
    badQuality.quality = 0;
    kelmora_options older;
    kelmora_options_init(&older);
    // One int smaller than the current struct, this size matches no layout the library knows, so
    // the call is refused.
    older.size = sizeof(kelmora_options) - sizeof(int);
    kelmora_options halfABox;
    kelmora_options_init(&halfABox);
    // Only the width is set, so the box is missing its height.
    halfABox.max_width = 10;
    kelmora_options noClobber;
    kelmora_options_init(&noClobber);
    noClobber.no_clobber = 1;
    struct Case {
        const char* name;
        std::string source;
        std::string target;
        const kelmora_options* options;
        int code;
        const char* reason; // nullptr: any text that is not empty
        // This is the errno the result must carry; 0 where no system call failed.
        int error;
    };
    const Case cases[] = {
        {"missing source", at("absent.bmp"), at("x.jpg"), nullptr, KELMORA_SOURCE_MISSING,
         "cannot be opened", ENOENT},
        {"not a picture", at("words.txt"), at("x.jpg"), nullptr, KELMORA_SOURCE_UNREADABLE, nullptr,
         0},
        {"a folder", folder_.path(), at("x.jpg"), nullptr, KELMORA_SOURCE_UNREADABLE,
         "not a regular file", 0},
        {"missing folder", at("gradient.bmp"), at("none/x.jpg"), nullptr,
         KELMORA_TARGET_NOT_WRITTEN, nullptr, ENOENT},
        {"kept target", at("gradient.bmp"), at("existing.jpg"), &noClobber,
         KELMORA_TARGET_NOT_WRITTEN, "already exists", 0},
        {"quality 0", at("gradient.bmp"), at("x.jpg"), &badQuality, KELMORA_INVALID_ARGUMENTS,
         "the quality must be from 1 to 100", 0},
        {"options of an unknown size", at("gradient.bmp"), at("x.jpg"), &older,
         KELMORA_INVALID_ARGUMENTS,
         "options of a size this library does not know: call kelmora_options_init", 0},
        {"half a box", at("gradient.bmp"), at("x.jpg"), &halfABox, KELMORA_INVALID_ARGUMENTS,
         "a maximum size needs both a width and a height of at least 1", 0},
        {"empty target", at("gradient.bmp"), "", nullptr, KELMORA_INVALID_ARGUMENTS,
         "a source and a target are needed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kelmora_result result =
            kelmora_convert_file(c.source.c_str(), c.target.c_str(), c.options);
        EXPECT_EQ(result.code, c.code);
        ASSERT_NE(result.reason, nullptr);
        if (c.reason != nullptr) {
            EXPECT_STREQ(result.reason, c.reason);
        } else {
            EXPECT_NE(result.reason[0], '\0');
        }
        EXPECT_EQ(result.error, c.error) << std::strerror(result.error);
        // No case may create x.jpg; the kept-target case writes to existing.jpg instead, which is
        // checked afterwards.
        EXPECT_FALSE(fs::exists(at("x.jpg")));
    }
    // With no_clobber set, the existing file's three bytes stay untouched.
    EXPECT_TRUE(contentOf(at("existing.jpg")) == (Bytes{'o', 'l', 'd'}));

    kelmora_result result{};
    // Empty input is refused as unreadable, with nothing written.
    EXPECT_TRUE(inMemory({}, nullptr, result).empty());
    EXPECT_EQ(result.code, KELMORA_SOURCE_UNREADABLE);
    EXPECT_TRUE(inMemory(contentOf(at("words.txt")), nullptr, result).empty());
    EXPECT_EQ(result.code, KELMORA_SOURCE_UNREADABLE);
    // A null source pointer with a non-zero size, and no output buffer, is refused as an argument
    // error.
    EXPECT_EQ(kelmora_convert_memory(nullptr, 5, nullptr, nullptr).code, KELMORA_INVALID_ARGUMENTS);
}

// Bombs are refused from memory as from a file, before any work in proportion to their claim.
TEST_F(CApi, BombsAreRefusedFromMemoryAsFromAFile) {
    for (const testing::BombFile& bomb : testing::bombFiles()) {
        SCOPED_TRACE(bomb.name);
        put(bomb.name, bomb.bytes);
        const kelmora_result byName =
            kelmora_convert_file(at(bomb.name).c_str(), at("bomb.jpg").c_str(), nullptr);
        kelmora_result fromMemory{};
        // This expects no output from memory, just as no file is expected from the file path.
        EXPECT_TRUE(inMemory(bomb.bytes, nullptr, fromMemory).empty());
        EXPECT_EQ(byName.code, KELMORA_SOURCE_UNREADABLE);
        EXPECT_EQ(fromMemory.code, KELMORA_SOURCE_UNREADABLE);
        // Both paths must give the same reason text, so a bomb is refused the same way whether it
        // comes from a file or from memory.
        EXPECT_STREQ(fromMemory.reason, byName.reason);
        EXPECT_FALSE(fs::exists(at("bomb.jpg")));
    }
}

TEST(CApiVersion, SaysItsVersionAndTheCoresItMayUse) {
    EXPECT_STREQ(kelmora_convert_version(), KELMORA_VERSION);
    // At least one core is always expected.
    EXPECT_GE(kelmora_available_cores(), 1);
}

// A process that opens no file once it has called kelmora_preload (or kelmora_preload_for with
// each source's first bytes) still converts TIFF and HEIF, whose libraries load on demand;
// without it, a library not yet loaded cannot be. Here every open fails, as under a confinement.
TEST_F(CApi, PreloadingLetsAProcessThatOpensNoFileConvertEveryKind) {
    const Bytes tiff = contentOf(at("gradient.tif"));
    const Bytes heif = contentOf(kFixtures / "heif_gradient.heic");
    enum class Preload { Nothing, Everything, WhatTheSourcesNeed };
    // Each call forks a child that reports in its exit status which sources converted: TIFF is the
    // high bit and HEIF the low bit. Both converting gives 0 * 2 + 1 = 1, then 1 * 2 + 1 = 3; TIFF
    // alone gives 2.
    const auto convertedAfter = [&](Preload preload) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (preload == Preload::Everything) {
                kelmora_preload();
            } else if (preload == Preload::WhatTheSourcesNeed) {
                kelmora_preload_for(tiff.data(), tiff.size());
                // Only the HEIF source's first 12 bytes are passed here. The test expects them to
                // be enough to choose the library that must be loaded.
                kelmora_preload_for(heif.data(), 12);
            }
            // Everything is allowed except open and openat, which fail with EACCES, so no file can
            // be opened after this point. If the filter cannot be installed, the child exits with
            // 99, a value no conversion result can produce.
            scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
            if (filter == nullptr ||
                seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 0) != 0 ||
                seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), 0) != 0 ||
                seccomp_load(filter) != 0) {
                ::_exit(99);
            }
            // The child ends with _exit, so it does not run exit routines or teardown left over
            // from the parent.
            int converted = 0;
            for (const Bytes* source : {&tiff, &heif}) {
                kelmora_buffer jpeg{};
                converted =
                    converted * 2 +
                    (kelmora_convert_memory(source->data(), source->size(), nullptr, &jpeg).code ==
                     KELMORA_CONVERTED);
                kelmora_buffer_free(&jpeg);
            }
            ::_exit(converted);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal gives -1, which matches none of the expected values.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(convertedAfter(Preload::Everything), 3);
    EXPECT_EQ(convertedAfter(Preload::WhatTheSourcesNeed), 3);
    // libtiff is in this process already (the fixtures write TIFFs with it): only HEIF, the low
    // bit, shows what is missing without a preload, where no earlier test of this process loaded
    // libheif (ctest runs each test in a process of its own).
    const Bytes maps = contentOf(fs::path("/proc/self/maps"));
    if (std::string(maps.begin(), maps.end()).find("libheif") != std::string::npos) {
        GTEST_SKIP() << "libheif is loaded already: run this test alone";
    }
    // Only the low bit, HEIF, is checked: without a preload and with opening blocked, its library
    // cannot load.
    EXPECT_EQ(convertedAfter(Preload::Nothing) & 1, 0);
}

} // namespace
} // namespace kelmora
