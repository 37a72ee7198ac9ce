// ReadWholeFile and WriteWholeFile on POSIX. Share modes become advisory open-file-description
// locks, so cooperating readers and writers are honoured. A write replaces the target only once
// every byte is on disk (imaging::ReplacementFile).
#include "imaging/replacement_file.h"
#include "runtime/runtime.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelmora {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // False when closing reported an error (a late write failure).
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool writeBlocks(int fd, std::span<const ByteBlock> blocks) {
    for (ByteBlock block : blocks) {
        if (!writeAll(fd, BlockBytes(block))) {
            return false;
        }
    }
    return true;
}

// For a folder that takes no new file: cut the target and write it, as a plain write would.
bool writeInPlace(const std::string& target, std::span<const ByteBlock> blocks) {
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid() || !imaging::lockWholeFile(file.get(), true) ||
        ::ftruncate(file.get(), 0) != 0) {
        return false;
    }
    const bool written = writeBlocks(file.get(), blocks);
    return file.close() && written;
}

struct FreeStorage {
    void operator()(std::uint8_t* storage) const { std::free(storage); }
};

} // namespace

ByteBlock ReadWholeFile(Text name) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    FileDescriptor file(::open(name, O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Others may go on reading, but a file held by a writer is not read.
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !imaging::lockWholeFile(file.get(), false)) {
        return nullptr;
    }
    if (info.st_size <= 0 || info.st_size > std::numeric_limits<std::int32_t>::max()) {
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<std::uint8_t, FreeStorage> content(
        static_cast<std::uint8_t*>(std::malloc(length)));
    if (!content) {
        return nullptr;
    }
    std::size_t arrived = 0;
    while (arrived < length) {
        const ssize_t got = ::read(file.get(), content.get() + arrived, length - arrived);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return nullptr;
        }
        if (got == 0) {
            break; // the file ended sooner than its length promised
        }
        arrived += static_cast<std::size_t>(got);
    }
    return MakeByteBlock({content.get(), arrived});
}

bool WriteWholeFile(Text name, std::span<const ByteBlock> blocks) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    imaging::ReplacementFile file(name);
    switch (file.status()) {
    case imaging::ReplacementFile::Status::Ready:
        return writeBlocks(file.fd(), blocks) && file.commit();
    case imaging::ReplacementFile::Status::CannotCreate:
        return writeInPlace(file.target(), blocks);
    default:
        return false;
    }
}

bool WriteWholeFile(Text name, std::initializer_list<ByteBlock> blocks) {
    return WriteWholeFile(name, std::span<const ByteBlock>(blocks.begin(), blocks.size()));
}

} // namespace kelmora
