// SPDX-License-Identifier: MIT
// Replacing a file through both writers of whole files, the run time's WriteWholeFile and the
// converter, on the paths nobody lists: the longest names, a full disk, a file with links,
// attributes, an ACL or another owner, a termination signal, and a source that changes while
// it is read. Nothing may be lost, and no replacement may open the file to anyone new.
#include "convert/conversion.h"
#include "convert/convert_image_file.h"
#include "fileio/replacement_file.h"
#include "runtime/runtime.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::contentOf;
using testing::put;
using testing::Rgb;

constexpr uid_t kDaemon = 1; // a third user, neither root nor the writer

Bytes textBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// What a command prints, or "" when it fails.
std::string outputOf(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

std::string quoted(const fs::path& file) {
    return "'" + file.string() + "'";
}

// Runs `work` in a child process, as nobody where asked; the child's status (its exit code,
// or 128 + the signal).
template <typename Work> int inChild(bool asNobody, Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (asNobody && ((::geteuid() == 0 && ::setgroups(0, nullptr) != 0) ||
                         !testing::becomeOrdinaryUser())) {
            ::_exit(99);
        }
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The two writers of whole files. Each writes its own new content into the target and says
// whether it succeeded; `newContent` is what the target must then hold.
enum class Writer { WholeFile, Converter };

std::string nameOf(Writer writer) {
    return writer == Writer::WholeFile ? "WriteWholeFile" : "Converter";
}

class Writers {
public:
    explicit Writers(const fs::path& folder)
        : source_(folder / "noise.bmp") {
        std::uint32_t state = 99;
        put(source_, testing::bmp24(128, 128, [&state](int, int) {
                state = state * 1664525u + 1013904223u;
                return Rgb{static_cast<std::uint8_t>(state >> 24),
                           static_cast<std::uint8_t>(state >> 16),
                           static_cast<std::uint8_t>(state >> 8)};
            }));
        ::chmod(source_.c_str(), 0644);
        const fs::path reference = folder / "reference.jpg";
        EXPECT_EQ(ConvertImageFile(source_.c_str(), reference.c_str(), 0, 75, 1, 0), kConverted);
        jpeg_ = contentOf(reference);
        // Larger than a page, so that a full disk has no room left for it in the old file's.
        EXPECT_GT(jpeg_.size(), 8192U);
        fs::remove(reference);
        text_ = Bytes(9000, 'k');
    }

    const Bytes& newContent(Writer writer) const {
        return writer == Writer::WholeFile ? text_ : jpeg_;
    }

    // The conversion's result, or for WriteWholeFile 1 or 0 with no reason.
    convert::ConversionResult write(Writer writer, const fs::path& target) const {
        if (writer == Writer::WholeFile) {
            const ByteBlock block = MakeByteBlock(text_);
            const bool written = WriteWholeFile(target.c_str(), {block});
            ReleaseValue(block);
            return {written ? kConverted : kTargetNotWritten, "", 0};
        }
        const int source = ::open(source_.c_str(), O_RDONLY | O_CLOEXEC);
        convert::ReplacementSink sink(target.string());
        const convert::ConversionResult result = convert::convert(source, sink, {});
        ::close(source);
        return result;
    }

private:
    fs::path source_;
    Bytes jpeg_;
    Bytes text_;
};

class FileReplacement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporary_.isValid());
        fs::create_directories(folder_ / "out");
        // Nobody, in some cases, must reach the folder and its source.
        fs::permissions(folder_, fs::perms::all);
        fs::permissions(folder_ / "out", fs::perms::all);
        writers_.emplace(folder_);
    }

    testing::TemporaryFolder temporary_;
    const fs::path folder_ = temporary_.path();
    std::optional<Writers> writers_;
};

// ---- names up to the longest a folder takes ----

struct NameCase {
    int bytes;
    bool existing;
    Writer writer;
};

// A name of exactly `bytes` bytes: Chinese characters of three bytes each, then letters.
std::string nameOfLength(int bytes) {
    std::string name;
    while (static_cast<int>(name.size()) + 3 + 4 <= bytes) {
        name += "图";
    }
    name.append(static_cast<std::size_t>(bytes - 4) - name.size(), 'a');
    return name + ".jpg";
}

class LongNames : public FileReplacement, public ::testing::WithParamInterface<NameCase> {};

TEST_P(LongNames, AreWrittenAndLeaveNothingElse) {
    const NameCase& c = GetParam();
    const std::string name = nameOfLength(c.bytes);
    ASSERT_EQ(name.size(), static_cast<std::size_t>(c.bytes));
    const fs::path target = folder_ / "out" / name;
    if (c.existing) {
        put(target, textBytes("the old content"));
    }
    EXPECT_EQ(writers_->write(c.writer, target).code, kConverted);
    EXPECT_EQ(contentOf(target), writers_->newContent(c.writer));
    EXPECT_EQ(namesIn(folder_ / "out"), std::vector<std::string>{name});
}

std::vector<NameCase> nameCases() {
    std::vector<NameCase> cases;
    for (const int bytes : {247, 248, 255}) {
        for (const bool existing : {false, true}) {
            for (const Writer writer : {Writer::WholeFile, Writer::Converter}) {
                cases.push_back({bytes, existing, writer});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, LongNames, ::testing::ValuesIn(nameCases()), [](const auto& info) {
    return std::to_string(info.param.bytes) + "Bytes" + (info.param.existing ? "Existing" : "New") +
           nameOf(info.param.writer);
});

// ---- a full disk ----

struct FullDiskCase {
    bool folderClosed; // to new files, for the writer (nobody): the target is written in place
    Writer writer;
};

constexpr int kCannotMount = 77;

class FullDisk : public FileReplacement, public ::testing::WithParamInterface<FullDiskCase> {};

// The disk is a tmpfs of the child's own mount namespace, filled to its last block after the
// old target was put there; the old target is smaller than the new content.
TEST_P(FullDisk, KeepsTheOldFileByteForByteAndSaysTheDiskIsFull) {
    const FullDiskCase& c = GetParam();
    const fs::path disk = folder_ / "out";
    const fs::path target = disk / "old.jpg";
    const Bytes old = textBytes("twenty bytes of old.");
    const int status = inChild(false, [&]() -> int {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
            return kCannotMount;
        }
        put(target, old);
        {
            std::ofstream filler(disk / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                filler.flush();
            }
        }
        if (c.folderClosed) {
            if (::chown(target.c_str(), testing::kNobody, testing::kNobody) != 0 ||
                !testing::closeFolderToNewFiles(disk, {}) || ::setgroups(0, nullptr) != 0 ||
                !testing::becomeOrdinaryUser()) {
                return 98;
            }
        }
        const convert::ConversionResult result = writers_->write(c.writer, target);
        int failures = 0;
        if (result.code != kTargetNotWritten) {
            std::fprintf(stderr, "the write gave %d\n", result.code);
            ++failures;
        }
        if (contentOf(target) != old) {
            std::fprintf(stderr, "the old file changed\n");
            ++failures;
        }
        if (c.writer == Writer::Converter && result.error != ENOSPC) {
            std::fprintf(stderr, "the reason is \"%s: %s\"\n", result.reason,
                         std::strerror(result.error));
            ++failures;
        }
        if (namesIn(disk) != std::vector<std::string>{"filler", "old.jpg"}) {
            std::fprintf(stderr, "a new file was left beside the target\n");
            ++failures;
        }
        return failures;
    });
    if (status == kCannotMount) {
        GTEST_SKIP() << "this process may not mount a tmpfs of its own";
    }
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, FullDisk,
                         ::testing::Values(FullDiskCase{false, Writer::WholeFile},
                                           FullDiskCase{false, Writer::Converter},
                                           FullDiskCase{true, Writer::WholeFile},
                                           FullDiskCase{true, Writer::Converter}),
                         [](const auto& info) {
                             return std::string(info.param.folderClosed ? "FolderClosed"
                                                                        : "FolderOpen") +
                                    nameOf(info.param.writer);
                         });

// ---- what the old file is beyond its bytes ----

struct Kept {
    const char* name;
    // Makes the old target (and what goes with it); returns false when the system cannot.
    bool (*prepare)(const fs::path& folder, const fs::path& target);
    bool writerIsNobody;
};

bool run(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

const Kept kKept[] = {
    {"HardLink",
     [](const fs::path& folder, const fs::path& target) {
         return ::link(target.c_str(), (folder / "other-name.jpg").c_str()) == 0;
     },
     false},
    {"Mode640",
     [](const fs::path&, const fs::path& target) { return ::chmod(target.c_str(), 0640) == 0; },
     false},
    {"AclMaskWiderThanTheGroup",
     [](const fs::path&, const fs::path& target) {
         return run("setfacl -m g::r--,u:daemon:rw-,m::rw- " + quoted(target));
     },
     false},
    {"AclDenyEntry",
     [](const fs::path&, const fs::path& target) {
         return ::chmod(target.c_str(), 0644) == 0 &&
                run("setfacl -m u:nobody:--- " + quoted(target));
     },
     false},
    {"FolderWithADefaultAcl",
     [](const fs::path& folder, const fs::path& target) {
         return ::chmod(target.c_str(), 0600) == 0 &&
                run("setfacl -d -m u:nobody:rw- " + quoted(folder));
     },
     false},
    {"UserAttribute",
     [](const fs::path&, const fs::path& target) {
         return run("setfattr -n user.tag -v kept " + quoted(target));
     },
     false},
    {"AnotherUsersFileInAStickyFolder",
     [](const fs::path& folder, const fs::path& target) {
         return ::chmod(folder.c_str(), 01777) == 0 &&
                ::chown(target.c_str(), kDaemon, kDaemon) == 0 &&
                ::chmod(target.c_str(), 0666) == 0;
     },
     true},
};

// Everything a replacement must keep: owner, mode, ACL and attributes, as the tools print them.
std::string identityOf(const fs::path& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        return "missing";
    }
    return "owner " + std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " mode " +
           std::to_string(info.st_mode & 07777) + "\n" +
           outputOf("getfacl -cp " + quoted(target) + " 2>/dev/null") +
           outputOf("getfattr -d -m '^user\\.' " + quoted(target) + " 2>/dev/null");
}

bool nobodyCanRead(const fs::path& file) {
    return inChild(true, [&file] {
               const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
               return fd >= 0 ? 0 : 1;
           }) == 0;
}

class KeepsWhatTheFileIs : public FileReplacement,
                           public ::testing::WithParamInterface<std::tuple<Kept, Writer>> {};

TEST_P(KeepsWhatTheFileIs, BeyondItsBytesAndOpensItToNobodyNew) {
    const auto& [kept, writer] = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up other users' files";
    }
    const fs::path folder = folder_ / "out";
    const fs::path target = folder / "old.jpg";
    put(target, textBytes("the old content"));
    ASSERT_TRUE(kept.prepare(folder, target)) << "the system could not set this up";
    const std::string before = identityOf(target);
    const bool readableBefore = nobodyCanRead(target);

    const int status = inChild(kept.writerIsNobody, [&, writer = writer] {
        return writers_->write(writer, target).code == kConverted ? 0 : 1;
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(contentOf(target), writers_->newContent(writer));
    EXPECT_EQ(identityOf(target), before);
    EXPECT_EQ(nobodyCanRead(target), readableBefore);
    if (fs::exists(folder / "other-name.jpg")) {
        EXPECT_EQ(contentOf(folder / "other-name.jpg"), writers_->newContent(writer));
    }
    std::vector<std::string> names = namesIn(folder);
    std::erase(names, "other-name.jpg");
    EXPECT_EQ(names, std::vector<std::string>{"old.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Table, KeepsWhatTheFileIs,
                         ::testing::Combine(::testing::ValuesIn(kKept),
                                            ::testing::Values(Writer::WholeFile,
                                                              Writer::Converter)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    nameOf(std::get<1>(info.param));
                         });

// ---- a target that must not be replaced ----

// Kept both when it is there at the start and when another writer makes it while the new file
// is written: the new file never takes a name that is taken.
TEST_F(FileReplacement, KeepingAnExistingTargetRefusesItAtTheStartAndAtTheCommit) {
    const fs::path target = folder_ / "out" / "x.jpg";
    {
        fileio::ReplacementFile early(target.string(), fileio::ExistingTarget::Keep);
        ASSERT_TRUE(early.ready());
        ASSERT_EQ(::write(early.fd(), "new", 3), 3);
        ASSERT_TRUE(put(target, textBytes("the other writer's")));
        EXPECT_FALSE(early.commit());
        EXPECT_STREQ(early.failure().step, fileio::kAlreadyExists);
    }
    EXPECT_EQ(contentOf(target), textBytes("the other writer's"));
    fileio::ReplacementFile late(target.string(), fileio::ExistingTarget::Keep);
    EXPECT_FALSE(late.ready());
    EXPECT_STREQ(late.failure().step, fileio::kAlreadyExists);
    EXPECT_EQ(namesIn(folder_ / "out"), std::vector<std::string>{"x.jpg"});

    const fs::path fresh = folder_ / "out" / "y.jpg";
    fileio::ReplacementFile made(fresh.string(), fileio::ExistingTarget::Keep);
    ASSERT_TRUE(made.ready());
    ASSERT_EQ(::write(made.fd(), "new", 3), 3);
    EXPECT_TRUE(made.commit());
    EXPECT_EQ(contentOf(fresh), textBytes("new"));
    EXPECT_EQ(namesIn(folder_ / "out"), (std::vector<std::string>{"x.jpg", "y.jpg"}));
}

// ---- a termination signal during a large conversion ----

// Waits until the process holds a file of the folder open, named or not: its new file.
bool holdsAFileIn(pid_t process, const fs::path& folder) {
    const fs::path descriptors = "/proc/" + std::to_string(process) + "/fd";
    const std::string prefix = folder.string() + "/";
    for (int attempt = 0; attempt < 20000; ++attempt) {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(descriptors, ignored)) {
            if (fs::read_symlink(entry.path(), ignored).string().starts_with(prefix)) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

TEST_F(FileReplacement, ATerminationSignalDuringAConversionLeavesNothingBesideTheTarget) {
    const fs::path big = folder_ / "big.bmp";
    put(big, testing::bmp24(4000, 3000, [](int x, int y) {
            return Rgb{static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(x + y),
                       static_cast<std::uint8_t>(x ^ y)};
        }));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl(KELMORA_CONVERT, KELMORA_CONVERT, big.c_str(),
                    (folder_ / "out" / "big.jpg").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(holdsAFileIn(child, folder_ / "out")) << "the converter made no new file";
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "the conversion ended before the signal came";
        EXPECT_EQ(namesIn(folder_ / "out"), std::vector<std::string>{});
    }
}

// ---- a source that changes while it is read ----

// Cuts the source to half its length once the readers have accepted it, before its rows are
// read: the moment the sink is first asked for.
class CuttingSink final : public convert::JpegSink {
public:
    CuttingSink(const fs::path& source, const fs::path& target)
        : source_(source)
        , target_(target.string()) {}
    std::FILE* stream() override {
        fs::resize_file(source_, fs::file_size(source_) / 2);
        std::FILE* stream = target_.stream();
        failure_ = target_.failure();
        return stream;
    }
    bool finish() override {
        const bool finished = target_.finish();
        failure_ = target_.failure();
        return finished;
    }

private:
    fs::path source_;
    convert::ReplacementSink target_;
};

struct CutSource {
    const char* name;
    void (*make)(const fs::path& file);
};

const CutSource kCutSources[] = {
    {"Jpeg",
     [](const fs::path& file) {
         put(file, testing::jpeg(600, 800, 3, [](int x, int y) {
                 return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
             }));
     }},
    {"Tiff",
     [](const fs::path& file) {
         ASSERT_TRUE(testing::writeTiff(file.c_str(), 600, 800, [](int x, int y) {
             return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
         }));
     }},
};

class ChangingSource : public FileReplacement, public ::testing::WithParamInterface<CutSource> {};

TEST_P(ChangingSource, FailsAsASourceAndKeepsTheOldTarget) {
    const fs::path source = folder_ / "source";
    GetParam().make(source);
    const fs::path target = folder_ / "out" / "old.jpg";
    put(target, textBytes("the old target"));
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CuttingSink sink(source, target);
    const convert::ConversionResult result = convert::convert(fd, sink, {});
    ::close(fd);
    EXPECT_EQ(result.code, kSourceUnreadable);
    EXPECT_STREQ(result.reason, convert::kSourceChanged);
    EXPECT_EQ(contentOf(target), textBytes("the old target"));
    EXPECT_EQ(namesIn(folder_ / "out"), std::vector<std::string>{"old.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Table, ChangingSource, ::testing::ValuesIn(kCutSources),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmora
