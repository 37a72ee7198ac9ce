// SPDX-License-Identifier: MIT
// kelmora-convert run for real, as a child process, over the forms its arguments take. What it
// writes is compared with what ConvertImageFile writes for the same source and settings.
#include "convert/convert_image_file.h"
#include "imaging/canvas_decoders.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/converter_command_line.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/jpeg_frame.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temporary_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace kelmora {
namespace {

using testing::Bytes;
using testing::contentOf;
using testing::ConverterCommandLine;
using testing::Finished;
using testing::Rgb;
using testing::Settings;
using testing::systemReason;

// ---- conversions that succeed ----

struct Output {
    // A target of "-" is matched against the child's captured standard output rather than a file,
    // and it is never counted among the files the run wrote.
    const char* target; // "-": standard output
    const char* source;
};

// One parameterised case: the arguments handed to the converter, an optional file fed on its
// standard input, the settings those arguments must amount to, and every output the run must
// produce.
struct ArgumentForm {
    const char* name;
    std::vector<std::string> arguments;
    const char* standardInput; // a file whose bytes the child reads on standard input, or ""
    // The ConvertImageFile settings that the arguments should amount to. Each output's expected
    // bytes are the reference for its source under these settings, so a form that parses an option
    // wrongly shows up as a byte difference.
    Settings settings;
    std::vector<Output> outputs;
};

// Value-initialised, so every field keeps its default; kQuality80 changes only the quality and
// leaves the rest as in kDefaults.
const Settings kDefaults{};
const Settings kQuality80{.quality = 80};

// Each name becomes a test name through the instantiation below, so names must be unique and made
// only of letters and digits. "-dash.bmp" is always placed after "--", so that it is read as an
// operand while options such as "-q80" before it are still parsed.
const ArgumentForm kArgumentForms[] = {
    {"SourceAndTarget", {"rose.bmp", "rose.jpg"}, "", kDefaults, {{"rose.jpg", "rose.bmp"}}},
    {"LongOptionWithEquals",
     {"--quality=80", "rose.bmp", "rose.jpg"},
     "",
     kQuality80,
     {{"rose.jpg", "rose.bmp"}}},
    {"LongOptionWithSeparateValue",
     {"--quality", "80", "rose.bmp", "rose.jpg"},
     "",
     kQuality80,
     {{"rose.jpg", "rose.bmp"}}},
    {"ShortOptionWithSeparateValue",
     {"-q", "80", "rose.bmp", "rose.jpg"},
     "",
     kQuality80,
     {{"rose.jpg", "rose.bmp"}}},
    {"ShortOptionsClusteredWithJoinedValue",
     {"-gs30", "leaf.png", "leaf.jpg"},
     "",
     {.grayscale = 1, .smoothing = 30},
     {{"leaf.jpg", "leaf.png"}}},
    {"OptionsAfterTheOperands",
     {"leaf.png", "leaf.jpg", "--no-optimize", "--grayscale", "--smoothing=10"},
     "",
     {.grayscale = 1, .optimize = 0, .smoothing = 10},
     {{"leaf.jpg", "leaf.png"}}},
    {"DoubleDashEndsTheOptions",
     {"-q", "80", "--", "-dash.bmp", "dash.jpg"},
     "",
     kQuality80,
     {{"dash.jpg", "-dash.bmp"}}},
    {"DashSourceIsStandardInput",
     {"-", "rose.jpg"},
     "rose.bmp",
     kDefaults,
     {{"rose.jpg", "rose.bmp"}}},
    {"DashTargetIsStandardOutput", {"leaf.png", "-"}, "", kDefaults, {{"-", "leaf.png"}}},
    {"DashInAndOut", {"-q", "80", "-", "-"}, "leaf.png", kQuality80, {{"-", "leaf.png"}}},
    {"DashSourceAfterDoubleDash",
     {"--", "-", "rose.jpg"},
     "rose.bmp",
     kDefaults,
     {{"rose.jpg", "rose.bmp"}}},
    {"SeveralSourcesIntoAFolder",
     {"-d", "out", "rose.bmp", "leaf.png"},
     "",
     kDefaults,
     {{"out/rose.jpg", "rose.bmp"}, {"out/leaf.jpg", "leaf.png"}}},
    {"LongOutputDirAndJobs",
     {"--output-dir=out", "--jobs=2", "-q80", "rose.bmp", "leaf.png", "--", "-dash.bmp"},
     "",
     kQuality80,
     {{"out/rose.jpg", "rose.bmp"}, {"out/leaf.jpg", "leaf.png"}, {"out/-dash.jpg", "-dash.bmp"}}},
    {"OneJobAtATime",
     {"-j", "1", "-d", "out/", "leaf.png", "rose.bmp"},
     "",
     kDefaults,
     {{"out/rose.jpg", "rose.bmp"}, {"out/leaf.jpg", "leaf.png"}}},
    {"MoreJobsThanSources",
     {"-j", "16", "-d", "out", "leaf.png"},
     "",
     kDefaults,
     {{"out/leaf.jpg", "leaf.png"}}},
    {"AMissingOutputFolderIsMadeWithItsParents",
     {"-d", "new/deeper", "rose.bmp"},
     "",
     kDefaults,
     {{"new/deeper/rose.jpg", "rose.bmp"}}},
};

// The fixture that supplies run(), path() and reference(); GetParam() hands each test one
// ArgumentForm.
class ArgumentForms : public ConverterCommandLine,
                      public ::testing::WithParamInterface<ArgumentForm> {};

TEST_P(ArgumentForms, WriteWhatConvertImageFileWrites) {
    const ArgumentForm& form = GetParam();
    const Finished result = run(form.arguments, form.standardInput);
    // A successful form exits with 0 and writes nothing else to standard error. The summary is
    // captured separately and is checked below.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err.toStdString(), "");
    // Only a separate "-d" and the long "--output-dir" form are searched for. Every folder form in
    // the table uses one of the two.
    const bool intoAFolder = std::ranges::any_of(form.arguments, [](const std::string& argument) {
        return argument == "-d" || argument.starts_with("--output-dir");
    });
    // The summary must count the outputs exactly when the run goes into a folder. For example,
    // SeveralSourcesIntoAFolder must start with "kelmora-convert: 2 converted, ...", while a plain
    // SOURCE TARGET run must not start that way.
    EXPECT_EQ(result.summary.startsWith(
                  QString("kelmora-convert: %1 converted, 0 damaged, 0 skipped, 0 failed in ")
                      .arg(form.outputs.size())
                      .toUtf8()),
              intoAFolder)
        << result.summary.toStdString();
    QStringList written;
    for (const Output& output : form.outputs) {
        const QByteArray expected = reference(output.source, form.settings);
        // An empty reference would let an empty or missing output pass the comparison below, so
        // the case stops here instead.
        ASSERT_FALSE(expected.isEmpty());
        const bool toStandardOutput = std::strcmp(output.target, "-") == 0;
        const QByteArray actual = toStandardOutput ? result.out : contentOf(path(output.target));
        // The comparison is byte for byte: the command line must add nothing to what
        // ConvertImageFile writes for the same settings.
        EXPECT_TRUE(actual == expected) << output.target << " differs from the reference";
        if (!toStandardOutput) {
            written << output.target;
        }
    }
    // When no output goes to "-", standard output must stay empty, so JPEG bytes or messages there
    // would fail the form.
    if (std::none_of(form.outputs.begin(), form.outputs.end(),
                     [](const Output& output) { return std::strcmp(output.target, "-") == 0; })) {
        EXPECT_TRUE(result.out.isEmpty());
    }
    // This is checked for every form, including those that read standard input, and must find
    // nothing.
    EXPECT_EQ(filesIn("tmp"), QStringList()) << "the spooled standard input was left behind";
}

// Each test instance is named after the form's own name field.
INSTANTIATE_TEST_SUITE_P(Converter, ArgumentForms, ::testing::ValuesIn(kArgumentForms),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- runs that fail: the status, and one line per failure that names the step and why ----

// Who the converter runs as, and on what.
enum class Child {
    // The child is started without any change to its user or file systems.
    AsIs,
    // An ordinary user, for whom file rights hold (root may read and create anything).
    AsNobody,
    // With the output folder `small` a full file system of its own (a tmpfs in a private mount
    // namespace, so nothing outlives the run).
    OnAFullDisk,
};

// One failing run: its arguments, optional standard input, expected exit status, the lines it must
// print, and how the child is set up.
struct Refusal {
    const char* name;
    std::vector<std::string> arguments;
    const char* standardInput;
    // In the table, 1 means a missing source, 3 a source that cannot be read or decoded, 4 a
    // target that cannot be written, and 7 a usage error. A batch ends with the highest of these:
    // absent.bmp (1) with notes.txt (3) gives 3.
    int status;
    // Each line of standard error is "kelmora-convert: " and one of these texts, followed by the
    // system's reason for the error number where it is not 0; in any order.
    std::vector<std::pair<std::string, int>> lines;
    // Files the run still writes, beside its failures.
    std::vector<std::string> written;
    // Defaults let most table entries leave out the last two fields.
    Child child = Child::AsIs;
    // Run in the folder before the converter, for the case's own files.
    void (*prepare)(const std::filesystem::path& folder) = nullptr;
};

// A copy of the folder's `from` as `to`, cut to `keep` bytes.
void putCut(const std::filesystem::path& folder, const char* from, const char* to,
            std::size_t keep) {
    // The kept length is limited to the file's size, so a `keep` larger than the file copies it
    // whole. For example, BmpCutInItsHeader keeps the first 30 bytes of rose.bmp.
    const Bytes whole = testing::contentOf(folder / from);
    testing::put(
        folder / to,
        Bytes(whole.begin(), whole.begin() + static_cast<long>(std::min(keep, whole.size()))));
}

// A PNG whose header claims `width` x `height`, its CRC made good.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
    // A real 1 x 1 PNG is the base. Its IHDR width sits at bytes 16 to 19 and its height at 20 to
    // 23, both big-endian. For example, 20000 is 0x4E20, written as 00 00 4E 20.
    Bytes png = testing::pngRgb(1, 1, [](int, int) { return Rgb{1, 2, 3}; });
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // The CRC covers the chunk type plus the 13 IHDR data bytes (12 up to 28) and is stored right
    // after them. With a good checksum, the reader fails on the size the file claims, not on a bad
    // chunk.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    return png;
}

// A baseline JPEG with its start-of-frame segment changed: `at` bytes past the marker's 0xFF
// become `value`.
Bytes jpegWithFrameByte(std::size_t at, std::uint8_t value) {
    // A small 16 x 16 baseline JPEG with three components; its frame segment is the one edited
    // below.
    Bytes jpeg = testing::jpeg(16, 16, 3, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 9), 77};
    });
    // FF C0 is the baseline start-of-frame marker. Past its 0xFF come the marker byte (+1), the
    // length (+2, +3), the precision (+4), the height (+5, +6) and the width (+7, +8). So `at` 4
    // changes the precision, and `at` 1 turns the marker into another frame type.
    const auto frame = std::ranges::search(jpeg, Bytes{0xFF, 0xC0});
    jpeg[static_cast<std::size_t>(frame.begin() - jpeg.begin()) + at] = value;
    return jpeg;
}

// Each entry is one failing run. Entries that need their own files create them in `prepare`, which
// runs in the test folder before the converter starts.
const Refusal kRefusals[] = {
    {"MissingSource",
     {"absent.bmp", "x.jpg"},
     "",
     1,
     {{"absent.bmp: cannot be opened: ", ENOENT}},
     {}},
    {"UnreadableSource",
     {"rose.bmp", "out/rose.jpg"},
     "",
     3,
     {{"rose.bmp: cannot be opened: ", EACCES}},
     {},
     Child::AsNobody,
     [](const std::filesystem::path& folder) {
         // Taking every permission away only shows when the reader is not root, which is why this
         // case runs as an ordinary user.
         std::filesystem::permissions(folder / "rose.bmp", std::filesystem::perms::none);
     }},
    {"SourceIsNotAPicture",
     {"notes.txt", "x.jpg"},
     "",
     3,
     {{"notes.txt: not a picture that can be read", 0}},
     {}},
    {"LargeFileOfNoFormat",
     {"noise.bin", "x.jpg"},
     "",
     3,
     {{"noise.bin: not a picture that can be read", 0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) {
         // 2 MiB of seeded noise: large enough that no reader may take it on its size alone.
         std::mt19937 random(2026);
         Bytes noise(2 << 20);
         // Each byte is the low eight bits of one mt19937 output. The fixed seed makes the same
         // file on every run.
         std::ranges::generate(noise, [&] { return static_cast<std::uint8_t>(random()); });
         testing::put(folder / "noise.bin", noise);
     }},
    {"EmptySource",
     {"empty", "x.jpg"},
     "",
     3,
     {{"empty: not a picture that can be read", 0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) { testing::put(folder / "empty", Bytes{}); }},
    {"PngCutShort",
     {"cut.png", "x.jpg"},
     "",
     3,
     {{"cut.png: PNG cut short", 0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) {
         // Half of leaf.png is kept, so the PNG stream ends partway through its data.
         putCut(folder, "leaf.png", "cut.png", testing::contentOf(folder / "leaf.png").size() / 2);
     }},
    {"BmpCutShort",
     {"cut.bmp", "x.jpg"},
     "",
     3,
     {{"cut.bmp: BMP too short for the picture it claims", 0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) { putCut(folder, "rose.bmp", "cut.bmp", 1000); }},
    {"BmpCutInItsHeader",
     {"cut.bmp", "x.jpg"},
     "",
     3,
     {{"cut.bmp: BMP pixel offset outside the file", 0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) { putCut(folder, "rose.bmp", "cut.bmp", 30); }},
    {"WebpCutShort",
     {"cut.webp", "x.jpg"},
     "",
     3,
     {{"cut.webp: WebP cut short, or its RIFF size damaged", 0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) {
         // A RIFF of 108 bytes, of which 30 are there.
         Bytes webp{'R', 'I', 'F', 'F', 100, 0,   0,  0, 'W', 'E',
                    'B', 'P', 'V', 'P', '8', ' ', 80, 0, 0,   0};
         // The zero padding gives the VP8 chunk 10 bytes of data against the 80 that its size
         // field claims.
         webp.resize(30, 0);
         testing::put(folder / "cut.webp", webp);
     }},
    {"PngOverTheCaps",
     {"big.png", "x.jpg"},
     "",
     3,
     {{"big.png: PNG larger than the picture caps (65,535 pixels a side, 268,435,456 in all)", 0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) {
         // 20000 x 20000 is 400,000,000 pixels: each side is under the 65,535 cap, but the total
         // is over 268,435,456, so the total cap is the one that is hit.
         testing::put(folder / "big.png", pngClaiming(20000, 20000));
     }},
    {"PngWiderThanAJpeg",
     {"wide.png", "x.jpg"},
     "",
     3,
     {{"wide.png: wider or higher than 65,500 pixels, the most a JPEG holds", 0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) {
         // 65,501 columns is within the PNG caps but one more than a JPEG holds. The red channel
         // wraps every 256 columns through the uint8_t cast.
         testing::put(folder / "wide.png", testing::pngRgb(65501, 1, [](int x, int) {
                          return Rgb{static_cast<std::uint8_t>(x), 0, 0};
                      }));
     }},
    {"JpegOf12Bits",
     {"deep.jpg", "x.jpg"},
     "",
     3,
     {{"deep.jpg: not a picture that can be read: JPEG of other than 8 bits per sample is not "
       "supported",
       0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) {
         testing::put(folder / "deep.jpg", jpegWithFrameByte(4, 12));
     }},
    {"LosslessJpeg",
     {"lossless.jpg", "x.jpg"},
     "",
     3,
     {{"lossless.jpg: not a picture that can be read: lossless or hierarchical JPEG is not "
       "supported",
       0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) {
         testing::put(folder / "lossless.jpg", jpegWithFrameByte(1, 0xC3));
     }},
    {"JpegWithItsHeightInADnlMarker",
     {"dnl.jpg", "x.jpg"},
     "",
     3,
     {{"dnl.jpg: not a picture that can be read: JPEG whose height is given by a DNL marker is "
       "not supported",
       0}},
     {},
     Child::AsIs,
     [](const std::filesystem::path& folder) {
         // The height's low byte is the one set: the picture is 16 rows high.
         testing::put(folder / "dnl.jpg", jpegWithFrameByte(6, 0));
     }},
    {"SourceIsAFolder", {"out", "x.jpg"}, "", 3, {{"out: cannot be read: ", EISDIR}}, {}},
    {"SourceIsAFifoWithoutAWriter",
     {"pipe", "x.jpg"},
     "",
     3,
     {{"pipe: not a regular file", 0}},
     {}},
    {"StandardInputIsNotAPicture",
     {"-", "-"},
     "notes.txt",
     3,
     {{"standard input: not a picture that can be read", 0}},
     {}},
    {"TargetFolderMissing",
     {"rose.bmp", "nowhere/x.jpg"},
     "",
     4,
     {{"nowhere/x.jpg: cannot make a new file in its folder: ", ENOENT}},
     {}},
    {"FolderClosedToNewFiles",
     {"rose.bmp", "closed/x.jpg"},
     "",
     4,
     {{"closed/x.jpg: cannot make a new file in its folder: ", EACCES}},
     {},
     Child::AsNobody,
     [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder / "closed");
         ASSERT_TRUE(testing::closeFolderToNewFiles(folder / "closed", {}));
     }},
    {"FullDisk",
     {"rose.bmp", "small/x.jpg"},
     "",
     4,
     {{"small/x.jpg: cannot write the JPEG: ", ENOSPC}},
     {},
     Child::OnAFullDisk},
    {"TargetIsAFolder", {"rose.bmp", "out"}, "", 4, {{"out: cannot be written: ", EISDIR}}, {}},
    {"TargetIsReadOnly",
     {"rose.bmp", "readonly.jpg"},
     "",
     4,
     {{"readonly.jpg: cannot be written: ", EACCES}},
     {}},
    {"TargetIsAFifo", {"rose.bmp", "pipe"}, "", 4, {{"pipe: not a regular file", 0}}, {}},
    {"StandardOutputIsFull",
     {"rose.bmp", "-"},
     "",
     4,
     {{"standard output: cannot write the JPEG: ", ENOSPC}},
     {},
     Child::OnAFullDisk},
    {"OutputFolderIsAFile",
     {"-d", "notes.txt", "rose.bmp"},
     "",
     4,
     {{"notes.txt: cannot take the output: ", ENOTDIR}},
     {}},
    {"OutputFolderCannotBeMade",
     {"-d", "closed/new", "rose.bmp"},
     "",
     4,
     {{"closed/new: cannot take the output: ", EACCES}},
     {},
     Child::AsNobody,
     [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder / "closed");
         ASSERT_TRUE(testing::closeFolderToNewFiles(folder / "closed", {}));
     }},
    {"BatchEndsWithTheWorstStatus",
     {"-j", "2", "-d", "out", "rose.bmp", "notes.txt", "absent.bmp", "leaf.png"},
     "",
     3,
     {{"notes.txt: not a picture that can be read", 0}, {"absent.bmp: cannot be opened: ", ENOENT}},
     {"out/rose.jpg", "out/leaf.jpg"}},
    {"TwoSourcesForOneTarget",
     {"-d", "out", "leaf.png", "./leaf.png"},
     "",
     4,
     {{"./leaf.png: out/leaf.jpg is already the target of leaf.png", 0}},
     {"out/leaf.jpg"}},
    {"QualityOutOfRange",
     {"-q", "0", "rose.bmp", "x.jpg"},
     "",
     7,
     {{"the quality must be a whole number from 1 to 100, not '0' (see --help)", 0}},
     {}},
    {"QualityNotANumber",
     {"--quality=high", "rose.bmp", "x.jpg"},
     "",
     7,
     {{"the quality must be a whole number from 1 to 100, not 'high' (see --help)", 0}},
     {}},
    {"SmoothingOutOfRange",
     {"-s", "101", "rose.bmp", "x.jpg"},
     "",
     7,
     {{"the smoothing must be a whole number from 0 to 100, not '101' (see --help)", 0}},
     {}},
    {"NoJobs",
     {"--jobs=0", "-d", "out", "rose.bmp"},
     "",
     7,
     {{"the number of jobs must be a whole number of at least 1, not '0' (see --help)", 0}},
     {}},
    {"OptionWithoutItsValue",
     {"rose.bmp", "x.jpg", "-q"},
     "",
     7,
     {{"option '-q' needs a value (see --help)", 0}},
     {}},
    {"UnknownLongOption",
     {"--bogus", "rose.bmp", "x.jpg"},
     "",
     7,
     {{"unknown option '--bogus' (see --help)", 0}},
     {}},
    {"LongFlagGivenAValue",
     {"--grayscale=1", "rose.bmp", "x.jpg"},
     "",
     7,
     {{"option '--grayscale' takes no value (see --help)", 0}},
     {}},
    {"UnknownShortOption",
     {"-x", "rose.bmp", "x.jpg"},
     "",
     7,
     {{"unknown option '-x' (see --help)", 0}},
     {}},
    {"SourceWithoutTarget",
     {"rose.bmp"},
     "",
     7,
     {{"SOURCE and TARGET are needed (see --help)", 0}},
     {}},
    {"SeveralSourcesWithoutAFolder",
     {"rose.bmp", "leaf.png", "x.jpg"},
     "",
     7,
     {{"several sources need --output-dir (see --help)", 0}},
     {}},
    {"BackgroundOfNoColour",
     {"--background=red", "leaf.png", "x.jpg"},
     "",
     7,
     {{"the background must be #rrggbb, white or black, not 'red' (see --help)", 0}},
     {}},
    {"StripGivenAValue",
     {"--strip=yes", "leaf.png", "x.jpg"},
     "",
     7,
     {{"option '--strip' takes no value (see --help)", 0}},
     {}},
    {"StandardInputIntoAFolder",
     {"-d", "out", "-"},
     "rose.bmp",
     7,
     {{"standard input has no name to give its JPEG in the output folder (see --help)", 0}},
     {}},
};

// In the child: the folder `small` becomes a tmpfs of its own, filled to the last block. False
// when this process may not mount (no root, or a container that forbids it).
bool fillASmallDisk(const std::string& small) {
    // A mount namespace of its own, with / made recursively private, keeps the tmpfs from
    // spreading to other namespaces. Any step that fails means this process may not mount, and the
    // caller exits with kChildCannotMount.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        return false;
    }
    const std::string filler = small + "/filler";
    // Zeroed 4 KiB blocks are written until a write fails.
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    static const char block[4096] = {};
    while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
    }
    // True only if the writes stopped because the disk was full (errno is ENOSPC after the failed
    // write) and the file closed. A failed open, or a write that failed for another reason, gives
    // false.
    return fd >= 0 && errno == ENOSPC && ::close(fd) == 0;
}

// This exit status, chosen apart from the converter's 0, 1, 3, 4 and 7, tells the test that the
// child could not mount its tmpfs, so the case is skipped rather than failed.
constexpr int kChildCannotMount = 96;

class Refusals : public ConverterCommandLine, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, EndWithTheStatusAndNameTheStepAndTheReasonOnALineEach) {
    const Refusal& refusal = GetParam();
    // `small` is made for every case: the full-disk cases mount over it.
    ASSERT_TRUE(QDir(path()).mkpath("small"));
    if (refusal.prepare != nullptr) {
        // `prepare` receives the test folder as its encoded byte path.
        refusal.prepare(QFile::encodeName(path()).toStdString());
    }
    std::function<void()> inChild;
    if (refusal.child == Child::AsNobody) {
        // The ordinary user needs a way in, and a copy of the converter it may run.
        ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0755), 0);
        program_ = path("kelmora-convert");
        ASSERT_TRUE(QFile::copy(KELMORA_CONVERT, program_));
        inChild = [] {
            // Root first drops its supplementary groups, since they would still grant access. Exit
            // 99 matches no expected status, so a child that cannot change user fails the case.
            if ((::geteuid() == 0 && ::setgroups(0, nullptr) != 0) ||
                !testing::becomeOrdinaryUser()) {
                ::_exit(99);
            }
        };
    } else if (refusal.child == Child::OnAFullDisk) {
        const std::string small = QFile::encodeName(path("small")).toStdString();
        // Of the full-disk cases, only StandardOutputIsFull passes "-". FullDisk writes
        // small/x.jpg directly.
        const bool toStandardOutput =
            std::ranges::find(refusal.arguments, "-") != refusal.arguments.end();
        inChild = [small, toStandardOutput] {
            if (!fillASmallDisk(small)) {
                ::_exit(kChildCannotMount);
            }
            // Standard output is pointed at a file on the full tmpfs, so writing the JPEG to "-"
            // meets ENOSPC just as a named target would.
            if (toStandardOutput) {
                const std::string out = small + "/out";
                const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
                    ::_exit(97);
                }
            }
        };
    }
    const Finished result = run(refusal.arguments, refusal.standardInput, inChild);
    if (result.status == kChildCannotMount) {
        GTEST_SKIP() << "this process may not mount a tmpfs of its own";
    }
    EXPECT_EQ(result.status, refusal.status);
    // Every refusal leaves the pipe on standard output empty. In StandardOutputIsFull, the output
    // went to the redirected file instead.
    EXPECT_TRUE(result.out.isEmpty());
    QStringList lines = QString::fromLocal8Bit(result.err).split('\n', Qt::SkipEmptyParts);
    QStringList expected;
    // Each expected line is the prefix, the table's text and, when the number is not 0, the
    // system's text for it. For example, MissingSource expects "kelmora-convert: absent.bmp:
    // cannot be opened: " followed by the reason for ENOENT.
    for (const auto& [text, error] : refusal.lines) {
        expected << "kelmora-convert: " + QString::fromStdString(text) +
                        (error != 0 ? systemReason(error) : QString());
    }
    // Both lists are sorted because a batch run with -j 2 prints its failures in whatever order
    // its workers finish. They are joined so that a mismatch prints as readable text.
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString());
    QStringList expectedOut;
    // Each listed file must exist. Those under out/ have that four-character prefix removed, so
    // they can be compared with the names filesIn("out") gives.
    for (const std::string& file : refusal.written) {
        EXPECT_TRUE(QFile::exists(path(QString::fromStdString(file)))) << file;
        if (file.starts_with("out/")) {
            expectedOut << QString::fromStdString(file.substr(4));
        }
    }
    expectedOut.sort();
    QStringList inOut = filesIn("out");
    inOut.sort();
    EXPECT_EQ(inOut, expectedOut);
    // Most refusals name x.jpg as their target, and none of them may create it.
    EXPECT_FALSE(QFile::exists(path("x.jpg")));
    EXPECT_EQ(filesIn("small"), QStringList()) << "a file was left beside the target";
}

// Test instances are named after each refusal's name.
INSTANTIATE_TEST_SUITE_P(Converter, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// --progressive and --sample change the frame (SOF2 for progressive; the luma's sampling
// factors) and nothing else of what a user asks for: the picture decodes at its size. The
// defaults write what ConvertImageFile writes.
TEST_F(ConverterCommandLine, ProgressiveAndSamplingShapeTheFrame) {
    // frameMarker is the second byte of the start-of-frame marker (C0 baseline, C2 progressive).
    // lumaSampling is the first component's byte, with horizontal in the high nibble and vertical
    // in the low: 0x22 is 2x2, 0x21 is 2x1 and 0x11 is 1x1.
    struct Case {
        std::vector<std::string> options;
        std::uint8_t frameMarker;
        std::uint8_t lumaSampling;
    };
    for (const Case& c : {Case{{}, 0xC0, 0x22}, Case{{"--progressive"}, 0xC2, 0x22},
                          Case{{"--sample=2x1"}, 0xC0, 0x21}, Case{{"--sample", "1x1"}, 0xC0, 0x11},
                          Case{{"--progressive", "--sample=1x1", "-q", "90"}, 0xC2, 0x11}}) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"rose.bmp", "out/rose.jpg"});
        const Finished result = run(arguments);
        // The arguments joined into one string, used only to say which case failed.
        std::string described;
        for (const std::string& argument : arguments) {
            described += argument + " ";
        }
        ASSERT_EQ(result.status, 0) << described << result.err.toStdString();
        const QByteArray jpeg = contentOf(path("out/rose.jpg"));
        const Bytes bytes(jpeg.begin(), jpeg.end());
        const auto frame = testing::jpegFrameHeader(bytes);
        ASSERT_TRUE(frame.has_value()) << described;
        // Read from the start-of-frame marker's 0xFF found above: the marker byte is one byte past
        // it, and the first component's sampling byte is eleven bytes past it.
        EXPECT_EQ(bytes[*frame + 1], c.frameMarker) << described;
        EXPECT_EQ(bytes[*frame + 11], c.lumaSampling) << described;
        // Whatever the frame type or sampling, the file must still decode to the same 37 x 23
        // picture.
        const auto picture = imaging::decodeCanvasPicture(bytes);
        ASSERT_TRUE(picture.ready()) << described;
        EXPECT_EQ(picture->width, 37);
        EXPECT_EQ(picture->height, 23);
        // Only the run with no options can be compared byte for byte, since reference({}) uses the
        // default settings.
        if (c.options.empty()) {
            EXPECT_TRUE(jpeg == reference("rose.bmp", {}));
        }
    }
    // Any other factor pair is a usage error, exit 7, with a single line on standard error.
    const Finished refused = run({"--sample=3x3", "rose.bmp", "x.jpg"});
    EXPECT_EQ(refused.status, 7);
    EXPECT_EQ(refused.err.toStdString(),
              "kelmora-convert: the sampling must be 2x2, 2x1 or 1x1 (see --help)\n");
}

// The metadata is kept unless --strip, and transparent pixels keep the colour under them unless
// --background lays them over a colour.
TEST_F(ConverterCommandLine, StripAndBackgroundReachTheConversion) {
    // Uniform grey 90 carrying an sRGB profile and an EXIF orientation. Because every pixel is the
    // same, the centre check below holds however the picture is turned.
    folder_.put("turned.jpg", testing::jpegWith(
                                  16, 8, 3,
                                  [](int, int) {
                                      return std::vector<std::uint8_t>{90, 90, 90};
                                  },
                                  testing::srgbProfile(), testing::exifOfOrientation(6)));
    // Red everywhere under an alpha of 0, so every pixel is fully transparent.
    folder_.put("clear.png", testing::pngRgba(
                                 16, 8,
                                 [](int, int) {
                                     return Rgb{250, 0, 0};
                                 },
                                 [](int, int) { return 0; }));
    struct Case {
        std::vector<std::string> arguments;
        // Only turned.jpg without --strip carries EXIF data and a profile. The PNG cases expect
        // neither.
        bool metadata;
        Rgb centre;
    };
    for (const Case& c :
         {Case{{"turned.jpg", "out/a.jpg"}, true, {90, 90, 90}},
          Case{{"--strip", "turned.jpg", "out/a.jpg"}, false, {90, 90, 90}},
          Case{{"clear.png", "out/a.jpg"}, false, {250, 0, 0}},
          Case{{"--background=white", "clear.png", "out/a.jpg"}, false, {255, 255, 255}},
          Case{{"--background", "#0000ff", "clear.png", "out/a.jpg"}, false, {0, 0, 255}}}) {
        const Finished result = run(c.arguments);
        ASSERT_EQ(result.status, 0) << c.arguments[0] << result.err.toStdString();
        const QByteArray written = contentOf(path("out/a.jpg"));
        const testing::DecodedJpeg jpeg =
            testing::decodeJpeg(Bytes(written.begin(), written.end()));
        ASSERT_EQ(jpeg.components, 3) << c.arguments[0];
        EXPECT_EQ(!jpeg.exif.empty(), c.metadata) << c.arguments[0];
        EXPECT_EQ(!jpeg.profile.empty(), c.metadata) << c.arguments[0];
        // The pixel at row 4, column 8 of a 16-pixel-wide picture: (4 x 16 + 8) pixels, times 3
        // channels, is byte 216.
        const std::size_t centre = (4 * 16 + 8) * 3;
        // A tolerance of 3 levels allows for JPEG loss.
        EXPECT_NEAR(jpeg.pixels[centre], c.centre.r, 3) << c.arguments[0];
        EXPECT_NEAR(jpeg.pixels[centre + 1], c.centre.g, 3) << c.arguments[0];
        EXPECT_NEAR(jpeg.pixels[centre + 2], c.centre.b, 3) << c.arguments[0];
    }
}

// In a run into a folder, a target that is one of the sources, by any path, is left as it is:
// the conversion would replace the picture it reads. --in-place lets it.
TEST_F(ConverterCommandLine, ATargetThatIsOneOfTheSourcesIsKeptUnlessInPlaceIsGiven) {
    // A PNG stored under a .jpg name: with -d out, its target is out/leaf.jpg, the very file it is
    // read from.
    ASSERT_TRUE(QFile::copy(path("leaf.png"), path("out/leaf.jpg")));
    ASSERT_TRUE(QDir(path()).mkpath("elsewhere"));
    // A hard link to the same file, under a path whose target is also out/leaf.jpg. Refusing it
    // requires the converter to compare files, not spellings.
    ASSERT_EQ(::link(QFile::encodeName(path("out/leaf.jpg")).constData(),
                     QFile::encodeName(path("elsewhere/leaf.jpg")).constData()),
              0);
    const QByteArray png = contentOf(path("leaf.png"));
    for (const char* source : {"out/leaf.jpg", "elsewhere/leaf.jpg"}) {
        // rose.bmp is listed too, to show that the other source is still converted while the whole
        // run ends with 4.
        const Finished refused = run({"-d", "out", source, "rose.bmp"});
        EXPECT_EQ(refused.status, 4) << source;
        EXPECT_EQ(refused.err.toStdString(), std::string("kelmora-convert: ") + source +
                                                 ": out/leaf.jpg is the source " + source +
                                                 " (--in-place lets the conversion replace it)\n");
        EXPECT_TRUE(contentOf(path("out/leaf.jpg")) == png) << source;
        EXPECT_TRUE(QFile::exists(path("out/rose.jpg")));
    }
    // Even with --in-place, reaching the file through its second hard link ends with 4 and leaves
    // the PNG bytes untouched.
    const Finished linked = run({"--in-place", "-d", "out", "elsewhere/leaf.jpg"});
    EXPECT_EQ(linked.status, 4);
    EXPECT_TRUE(contentOf(path("out/leaf.jpg")) == png) << "written while it was read";
    // With the link gone, the file has one name again, and --in-place may replace it.
    ASSERT_TRUE(QFile::remove(path("elsewhere/leaf.jpg")));
    const Finished replaced = run({"--in-place", "-d", "out", "out/leaf.jpg"});
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    // The file held leaf.png's bytes, so its replacement must equal leaf.png's reference.
    EXPECT_TRUE(contentOf(path("out/leaf.jpg")) == reference("leaf.png", {}));
}

// --files-from lists more SOURCEs for a run into a folder, one a line or NUL-separated (-0, as
// find -print0 writes them), from a file or standard input; names are taken as they stand.
TEST_F(ConverterCommandLine, FilesFromListsSourcesOneALineOrNulSeparated) {
    // A name with a space and a name with a newline show that list entries are taken whole, not
    // split on blanks.
    ASSERT_TRUE(QDir(path()).mkpath("in folder"));
    ASSERT_TRUE(QFile::copy(path("rose.bmp"), path("in folder/a rose.bmp")));
    ASSERT_TRUE(QFile::copy(path("leaf.png"), path("line\nbreak.png")));
    // The literal holds NULs of its own; the case below drops the one the compiler appends, so the
    // last name has no NUL after it.
    static constexpr char kNulSeparated[] = "rose.bmp\0line\nbreak.png\0in folder/a rose.bmp";
    struct Case {
        const char* name;
        QByteArray list;
        std::vector<std::string> arguments;
        bool onStandardInput;
        QStringList written;
    };
    // Expected outputs show how lines are read. The blank line yields nothing, and with CRLF the
    // "\r" is not kept: "rose.bmp\r" must still produce rose.jpg.
    const Case cases[] = {
        {"a file, one a line, a blank line among them",
         "rose.bmp\n\nin folder/a rose.bmp\n",
         {"--files-from=list", "-d", "out"},
         false,
         {"a rose.jpg", "rose.jpg"}},
        {"standard input, NUL-separated, a newline in a name, no NUL after the last",
         QByteArray(kNulSeparated, sizeof kNulSeparated - 1),
         {"-0", "--files-from=-", "-d", "out"},
         true,
         {"a rose.jpg", "line\nbreak.jpg", "rose.jpg"}},
        {"after the SOURCEs given as operands",
         "rose.bmp\n",
         {"-d", "out", "leaf.png", "--files-from", "list"},
         false,
         {"leaf.jpg", "rose.jpg"}},
        {"two lists, each read",
         "rose.bmp\n",
         {"--files-from=list", "--files-from=second", "-d", "out"},
         false,
         {"leaf.jpg", "rose.jpg"}},
        {"a list written with CRLF line ends",
         "rose.bmp\r\nin folder/a rose.bmp\r\n",
         {"--files-from=list", "-d", "out"},
         false,
         {"a rose.jpg", "rose.jpg"}},
    };
    // The second list names leaf.png, so reading both lists converts two sources.
    testing::put(QFile::encodeName(path("second")).toStdString(),
                 Bytes{'l', 'e', 'a', 'f', '.', 'p', 'n', 'g', '\n'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying out before each case means its listing holds only what that case wrote.
        QDir(path("out")).removeRecursively();
        QFile list(path("list"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(c.list);
        list.close();
        // With onStandardInput, the list file is fed on the child's standard input, and
        // "--files-from=-" reads it from there.
        const Finished result = run(c.arguments, c.onStandardInput ? "list" : "");
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        QStringList written = filesIn("out");
        written.sort();
        EXPECT_EQ(written, c.written);
    }
    // Out is left from the last case in the loop. Its rose.jpg must match the reference exactly.
    EXPECT_TRUE(contentOf(path("out/rose.jpg")) == reference("rose.bmp", {}));
}

TEST_F(ConverterCommandLine, FilesFromRefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each case is a usage error: status 7, the message followed by " (see --help)", and nothing
    // written to out. "-0" without a list, and "-" named twice, are refused just like a missing
    // file.
    const Case cases[] = {
        {{"--files-from=missing", "-d", "out"},
         "missing: the file list cannot be read: No such file or directory"},
        {{"--files-from=rose.bmp", "rose.bmp", "x.jpg"}, "--files-from needs --output-dir"},
        {{"-0", "-d", "out", "rose.bmp"}, "-0 is for a --files-from list"},
        {{"--files-from=-", "--files-from=-", "-d", "out"},
         "standard input can be read as one file list only"},
    };
    for (const Case& c : cases) {
        const Finished result = run(c.arguments);
        EXPECT_EQ(result.status, 7) << c.message;
        EXPECT_EQ(result.err.toStdString(), "kelmora-convert: " + c.message + " (see --help)\n");
        EXPECT_TRUE(filesIn("out").isEmpty()) << c.message;
    }
}

// ---- a file-size limit (`ulimit -f`) below the size of the new file ----

struct PastTheLimit {
    const char* name;
    std::vector<std::string> arguments;
    const char* oldTarget;  // a file that must stay as it was, or ""
    const char* stdoutFile; // where standard output goes, or "" for the pipe
    std::string reason;     // the failure line holds "TARGET: reason"
};

// The failure text is built from systemReason(EFBIG), so it follows whatever text the system gives
// that error.
const PastTheLimit kPastTheLimit[] = {
    {"TargetBesideTheOldOne",
     {"noise.bmp", "old.jpg"},
     "old.jpg",
     "",
     "old.jpg: cannot write the JPEG: " + systemReason(EFBIG).toStdString()},
    {"TargetInAnOutputFolder",
     {"-d", "out", "noise.bmp"},
     "out/noise.jpg",
     "",
     "out/noise.jpg: cannot write the JPEG: " + systemReason(EFBIG).toStdString()},
    {"StandardOutputIntoAFile",
     {"noise.bmp", "-"},
     "",
     "stdout.jpg",
     "standard output: cannot write the JPEG: " + systemReason(EFBIG).toStdString()},
};

class FileSizeLimit : public ConverterCommandLine,
                      public ::testing::WithParamInterface<PastTheLimit> {};

// The child gets the signal's default action back, so that only the converter's own start-up can
// turn it off, and a limit far below the JPEG of a noisy picture.
TEST_P(FileSizeLimit, TheWriteFailsWithStatusFourAndLeavesOnlyTheOldFiles) {
    const PastTheLimit& limited = GetParam();
    // A linear congruential sequence makes noise that is the same on every run. Noise compresses
    // poorly, so the JPEG of this 256 x 256 picture is well over the 4096-byte limit set below.
    std::uint32_t state = 12345;
    folder_.put("noise.bmp", testing::bmp24(256, 256, [&state](int, int) {
                    state = state * 1664525u + 1013904223u;
                    return Rgb{static_cast<std::uint8_t>(state >> 24),
                               static_cast<std::uint8_t>(state >> 16),
                               static_cast<std::uint8_t>(state >> 8)};
                }));
    const QByteArray old("the old target");
    // The old target is written before the run, so the test can check that a failed write leaves
    // its content as it was.
    if (*limited.oldTarget != '\0') {
        QFile out(path(limited.oldTarget));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(old);
    }
    // Snapshots taken before the run. Afterwards, only stdout.jpg may be added to them.
    QStringList folderBefore = filesIn(".");
    folderBefore.sort();
    const QStringList outBefore = filesIn("out");
    // The path is encoded here, outside the child function; the lambda then only reads a ready
    // string.
    const std::string standardOutput =
        *limited.stdoutFile != '\0' ? QFile::encodeName(path(limited.stdoutFile)).toStdString()
                                    : std::string();
    const Finished result = run(limited.arguments, {}, [&standardOutput] {
        // The default action of SIGXFSZ ends the process when a write passes the limit. A status
        // of 4 therefore shows that the converter itself turned the signal off and reported EFBIG
        // instead.
        std::signal(SIGXFSZ, SIG_DFL);
        // The soft and hard limits are both 4096 bytes, so the converter cannot raise them again.
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(98);
        }
        // The file-size limit governs regular files, so for the "-" case standard output is
        // pointed at a file rather than the pipe.
        if (!standardOutput.empty()) {
            const int fd = ::open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
                ::_exit(97);
            }
        }
    });
    EXPECT_EQ(result.status, 4) << "-1 means the converter was killed";
    // Standard error must hold exactly one line: the prefix followed by the case's reason.
    EXPECT_EQ(QString::fromLocal8Bit(result.err).trimmed().toStdString(),
              "kelmora-convert: " + limited.reason);
    if (*limited.oldTarget != '\0') {
        EXPECT_EQ(contentOf(path(limited.oldTarget)), old);
    }
    // Only the redirected standard output file may be new in the folder. A temporary file left
    // beside the target would fail the comparison.
    QStringList expectedFolder = folderBefore;
    if (*limited.stdoutFile != '\0') {
        expectedFolder << limited.stdoutFile;
        expectedFolder.sort();
    }
    QStringList folderAfter = filesIn(".");
    folderAfter.sort();
    EXPECT_EQ(folderAfter.join(' ').toStdString(), expectedFolder.join(' ').toStdString())
        << "a new file was left beside the target";
    // In TargetInAnOutputFolder, out already held noise.jpg with its old bytes, and that must be
    // all it holds afterwards.
    EXPECT_EQ(filesIn("out").join(' ').toStdString(), outBefore.join(' ').toStdString());
    EXPECT_EQ(filesIn("tmp").join(' ').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Converter, FileSizeLimit, ::testing::ValuesIn(kPastTheLimit),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the version and the help ----

struct Information {
    const char* name;
    const char* argument;
    std::string startOfOutput;
};

// KELMORA_VERSION is joined to the literal at compile time, so the expected first line follows the
// build's version.
const Information kInformation[] = {
    {"LongVersion", "--version", "kelmora-convert " KELMORA_VERSION "\n"},
    {"ShortVersion", "-V", "kelmora-convert " KELMORA_VERSION "\n"},
    {"LongHelp", "--help", "Usage: kelmora-convert [OPTION]... SOURCE TARGET\n"},
    {"ShortHelp", "-h", "Usage: kelmora-convert [OPTION]... SOURCE TARGET\n"},
};

class Informations : public ConverterCommandLine,
                     public ::testing::WithParamInterface<Information> {};

TEST_P(Informations, GoToStandardOutputAndConvertNothing) {
    const Information& information = GetParam();
    // A source and a target are given too: the information options must stop the run before any
    // conversion.
    const Finished result = run({information.argument, "rose.bmp", "x.jpg"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.toStdString().starts_with(information.startOfOutput))
        << result.out.toStdString();
    EXPECT_TRUE(result.err.isEmpty());
    EXPECT_FALSE(QFile::exists(path("x.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Converter, Informations, ::testing::ValuesIn(kInformation),
                         [](const auto& info) { return std::string(info.param.name); });

// libtiff is loaded when the TIFF reader is first asked (the dynamic loader says what it loads).
TEST_F(ConverterCommandLine, LoadsLibtiffOnlyWhenTheTiffReaderIsAsked) {
    ASSERT_TRUE(
        testing::writeTiff(QFile::encodeName(path("leaf.tif")).constData(), 8, 8, [](int x, int) {
            return Rgb{static_cast<std::uint8_t>(x), 9, 9};
        }));
    // LD_DEBUG=libs makes the dynamic loader report the libraries it loads on standard error.
    const QList<std::pair<QString, QString>> traced = {{"LD_DEBUG", "libs"}};
    const Finished bmp = run({"rose.bmp", "out/rose.jpg"}, {}, {}, traced);
    EXPECT_EQ(bmp.status, 0);
    EXPECT_FALSE(bmp.err.contains("libtiff")) << bmp.err.toStdString();
    // If libjpeg is named, the loader's report did reach standard error, so the absence of libtiff
    // above is meaningful.
    EXPECT_TRUE(bmp.err.contains("libjpeg")) << "the loader said nothing";
    const Finished tiff = run({"leaf.tif", "out/leaf.jpg"}, {}, {}, traced);
    EXPECT_EQ(tiff.status, 0);
    // Once a TIFF source needs the reader, libtiff must appear in the loader's report.
    EXPECT_TRUE(tiff.err.contains("libtiff.so")) << tiff.err.toStdString();
}

} // namespace
} // namespace kelmora
