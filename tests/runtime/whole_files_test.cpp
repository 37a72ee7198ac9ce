// SPDX-License-Identifier: MIT
// ReadWholeFile and WriteWholeFile on real files.
#include "runtime/runtime.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temporary_folder.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;

class WholeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The threadsafe style re-runs the test binary in the child. Tests whose child must see
        // this test's own folder switch to the fast style.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(folder_.isValid());
    }

    std::string path(const char* name) const { return folder_.path(name); }
    static std::string read(const std::string& file) {
        ByteBlock block = ReadWholeFile(file.c_str());
        const auto bytes = BlockBytes(block);
        std::string result(bytes.begin(), bytes.end());
        ReleaseValue(block);
        return result;
    }
    // Only the files a test made: no temporary file is left behind.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            names.push_back(entry.path().filename().string());
        }
        // The names are sorted, so comparisons with expected lists do not depend on directory
        // order.
        std::sort(names.begin(), names.end());
        return names;
    }
    static ByteBlock block(const std::string& text) {
        // The empty string gives the empty value, since MakeByteBlock returns null for empty
        // input.
        return MakeByteBlock({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }

    testing::TemporaryFolder folder_;
};

TEST_F(WholeFiles, ReadGivesTheWholeContent) {
    // Byte i is i × 7 mod 256. Since 7 and 256 share no factor, every byte value appears, zero
    // included, so a read that stops early or at a zero fails.
    std::string content(100000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 7);
    }
    folder_.put("a.bin", content);
    EXPECT_EQ(read(path("a.bin")), content);
    // Relative names resolve against the current directory.
    const fs::path before = fs::current_path();
    fs::current_path(folder_.path());
    EXPECT_EQ(read("a.bin"), content);
    // The current directory is put back, so later tests resolve names as before.
    fs::current_path(before);
}

TEST_F(WholeFiles, ReadGivesTheEmptyValueWhereThereIsNoContent) {
    folder_.put("empty", "");
    fs::create_directory(path("folder"));
    for (const std::string& name :
         {path("empty"), path("missing"), path("folder"), std::string()}) {
        EXPECT_EQ(ReadWholeFile(name.c_str()), nullptr) << name;
    }
    EXPECT_EQ(ReadWholeFile(nullptr), nullptr);
    EXPECT_EQ(ReadWholeFile(kEmptyText), nullptr);
}

TEST_F(WholeFiles, AFileHeldByAWriterIsNotRead) {
    folder_.put("busy", "being written");
    const int fd = ::open(path("busy").c_str(), O_WRONLY);
    // An open-file-description lock with zero length covers the whole file. Unlike a classic fcntl
    // lock, it also conflicts with other opens made by this same process, so ReadWholeFile sees
    // it.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_EQ(ReadWholeFile(path("busy").c_str()), nullptr);
    // And a writer is refused while another holds it.
    ByteBlock bytes = block("x");
    // The refused write must leave the old content, as the read after the close shows.
    EXPECT_FALSE(WriteWholeFile(path("busy").c_str(), {bytes}));
    ::close(fd);
    EXPECT_EQ(read(path("busy")), "being written");
    // Once the lock is released, the same write succeeds.
    EXPECT_TRUE(WriteWholeFile(path("busy").c_str(), {bytes}));
    ReleaseValue(bytes);
}

TEST_F(WholeFiles, WriteReplacesALongerFileAndKeepsItsPermissions) {
    folder_.put("old", std::string(5000, 'o'));
    // Mode 0640 differs from any usual default, so keeping it is a real check.
    fs::permissions(path("old"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ByteBlock bytes = block("new");
    EXPECT_TRUE(WriteWholeFile(path("old").c_str(), {bytes}));
    ReleaseValue(bytes);
    EXPECT_EQ(testing::textOf(path("old")), "new");
    EXPECT_EQ(fs::status(path("old")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the target remains: no temporary file is left beside it.
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"old"});
}

TEST_F(WholeFiles, SeveralBlocksAreWrittenInOrderAndEmptyOnesAddNothing) {
    ByteBlock first = block("first,");
    ByteBlock second = block("second");
    // The empty block between the two adds nothing, so the file holds just the two texts joined.
    EXPECT_TRUE(WriteWholeFile(path("joined").c_str(), {first, kEmptyBlock, second}));
    EXPECT_EQ(testing::textOf(path("joined")), "first,second");
    ReleaseValue(first);
    ReleaseValue(second);

    folder_.put("emptied", "something");
    // Writing only an empty block leaves a file of zero length rather than removing it.
    EXPECT_TRUE(WriteWholeFile(path("emptied").c_str(), {kEmptyBlock}));
    EXPECT_TRUE(fs::exists(path("emptied")));
    EXPECT_EQ(fs::file_size(path("emptied")), 0u);
}

TEST_F(WholeFiles, WriteRefusesWithoutTouchingAnything) {
    folder_.put("readonly", "keep me");
    fs::permissions(path("readonly"), fs::perms::owner_read);
    fs::create_directory(path("folder"));
    ByteBlock bytes = block("x");
    for (const std::string& name :
         {std::string(), path("readonly"), path("folder"), path("nowhere/file")}) {
        EXPECT_FALSE(WriteWholeFile(name.c_str(), {bytes})) << name;
    }
    EXPECT_FALSE(WriteWholeFile(kEmptyText, {bytes}));
    ReleaseValue(bytes);
    EXPECT_EQ(testing::textOf(path("readonly")), "keep me");
    EXPECT_TRUE(fs::is_directory(path("folder")));
    // No file is created or left behind by any of the refused writes.
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"folder", "readonly"}));
}

TEST_F(WholeFiles, WriteGoesThroughASymbolicLinkToItsTarget) {
    folder_.put("target", "old");
    fs::create_symlink("target", path("link"));
    ByteBlock bytes = block("through the link");
    EXPECT_TRUE(WriteWholeFile(path("link").c_str(), {bytes}));
    ReleaseValue(bytes);
    // The link is still a link, and the target got the new content; the link was not replaced by a
    // regular file.
    EXPECT_TRUE(fs::is_symlink(path("link")));
    EXPECT_EQ(testing::textOf(path("target")), "through the link");
}

TEST_F(WholeFiles, WriteInPlaceWhereNoNewFileCanBeMadeBesideTheTarget) {
    const std::string target = path("in-place");
    folder_.put("in-place", "old content");
    // With the folder closed to new files, no temporary can be made beside the target, so
    // WriteWholeFile must write the existing file itself.
    ASSERT_TRUE(testing::closeFolderToNewFiles(folder_.path(), {target}));
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must write this test's own folder
    EXPECT_EXIT(
        {
            if (!testing::becomeOrdinaryUser()) {
                // Exit code 2 marks a failure to drop privileges, apart from a failed write, which
                // exits with 1.
                std::_Exit(2);
            }
            ByteBlock bytes = block("new");
            const bool written = WriteWholeFile(target.c_str(), {bytes});
            ReleaseValue(bytes);
            std::_Exit(written ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent checks the content the child wrote.
    EXPECT_EQ(testing::textOf(target), "new");
}

// A FIFO without a writer would hold an opener until one comes; a socket, a device or a folder
// has no content to move. Each gives nothing at once, through a symbolic link too.
TEST_F(WholeFiles, WhatIsNotARegularFileIsNeitherReadNorReplacedAndNothingWaits) {
    // The test makes a FIFO, a link to it, a bound Unix socket and a directory; /dev/null is the
    // device.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
    fs::create_symlink("fifo", path("link-to-fifo"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("socket");
    // sun_path must hold the path and its terminating zero. The zero-initialised address supplies
    // that zero.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(path("folder"));
    const std::string names[] = {path("fifo"), path("link-to-fifo"), socketPath, "/dev/null",
                                 path("folder")};
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            ::alarm(60); // a call that waits for a writer ends this child, not the whole run
            ByteBlock bytes = block("x");
            int wrong = 0;
            for (const std::string& name : names) {
                // Each read that gives content and each write that reports success counts once.
                // The exit code is the count, and 0 is expected.
                wrong += ReadWholeFile(name.c_str()) != nullptr ? 1 : 0;
                wrong += WriteWholeFile(name.c_str(), {bytes}) ? 1 : 0;
            }
            ReleaseValue(bytes);
            std::_Exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
    ::close(listener);
    // The FIFO and the socket are still what they were: nothing was put in their place.
    EXPECT_EQ(fs::symlink_status(path("fifo")).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::symlink_status(socketPath).type(), fs::file_type::socket);
    EXPECT_TRUE(fs::is_directory(path("folder")));
}

void writeBeyondTheFileSizeLimit(const std::string& target, const std::string& folder) {
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
        // A 1000-byte limit against 5000 bytes of content makes the write fail partway.
        1000, 1000
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(5000, 'n');
    ByteBlock bytes =
        MakeByteBlock({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()});
    const bool written = WriteWholeFile(target.c_str(), {bytes});
    const std::string after = testing::textOf(target);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++files;
    }
    // The results go to stderr, where EXPECT_EXIT matches them against the expected line.
    std::fprintf(stderr, "written=%d old-intact=%d files=%zu\n", written,
                 after == std::string(100, 'o'), files);
    // The child always exits with 0; the test judges the outcome from the printed line alone.
    std::exit(0);
}

TEST_F(WholeFiles, AFailedWriteKeepsTheOldContentAndLeavesNoTemporaryFile) {
    folder_.put("precious", std::string(100, 'o'));
    // This runs in a death-test child, so the lowered file size limit and the ignored signal do
    // not stay with the test process.
    EXPECT_EXIT(writeBeyondTheFileSizeLimit(path("precious"), folder_.path().string()),
                ::testing::ExitedWithCode(0), "written=0 old-intact=1 files=1");
}

} // namespace
} // namespace kelmora
