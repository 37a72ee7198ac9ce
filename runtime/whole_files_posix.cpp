// ReadWholeFile and WriteWholeFile on POSIX. Share modes become advisory open-file-description
// locks, so cooperating readers and writers are honoured. A write replaces the target only once
// every byte is on disk: it goes to a new file beside the target, which is then renamed over it.
#include "runtime/runtime.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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
    explicit FileDescriptor(int fd = -1)
        : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the file held, then holds `next`; false when closing reported an error (a late
    // write failure).
    bool reset(int next = -1) {
        const int fd = std::exchange(fd_, next);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Locks the whole file for this open file description; false when another holder conflicts.
bool lockWhole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

struct FreeStorage {
    void operator()(std::uint8_t* storage) const { std::free(storage); }
};

// The file a write should replace: a symbolic link's target, not the link.
std::string replacementTarget(const std::string& name) {
    struct stat link {};
    if (::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return name;
    }
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) != nullptr) {
        return resolved;
    }
    // A dangling link: write where it points.
    const ssize_t length = ::readlink(name.c_str(), resolved, sizeof resolved - 1);
    if (length <= 0) {
        return name;
    }
    const std::string pointed(resolved, static_cast<std::size_t>(length));
    if (pointed.front() == '/') {
        return pointed;
    }
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? pointed : name.substr(0, slash + 1) + pointed;
}

bool writeBlocks(int fd, std::span<const ByteBlock> blocks) {
    for (ByteBlock block : blocks) {
        const auto bytes = BlockBytes(block);
        if (!writeAll(fd, bytes.data(), bytes.size())) {
            return false;
        }
    }
    return true;
}

// The old behaviour, for a folder where no new file can be made: cut the target and write it.
bool writeInPlace(const std::string& target, std::span<const ByteBlock> blocks) {
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid() || !lockWhole(file.get(), F_WRLCK) || ::ftruncate(file.get(), 0) != 0) {
        return false;
    }
    const bool written = writeBlocks(file.get(), blocks);
    return file.reset() && written;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ByteBlock ReadWholeFile(Text name) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    FileDescriptor file(::open(name, O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Others may go on reading, but a file held by a writer is not read.
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !lockWhole(file.get(), F_RDLCK)) {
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
    const std::string target = replacementTarget(name);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    mode_t mode = newFileMode();
    FileDescriptor oldFile;
    if (exists) {
        // A folder, a read-only file, or a file that cannot be written is refused untouched.
        if (!S_ISREG(old.st_mode) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(target.c_str(), W_OK) != 0) {
            return false;
        }
        // No other opener may share the file while it is written.
        oldFile.reset(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (!oldFile.valid() || !lockWhole(oldFile.get(), F_WRLCK)) {
            return false;
        }
        mode = old.st_mode & 07777;
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "." + base + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false; // the folder is not there
        }
        return writeInPlace(target, blocks);
    }
    if (exists) {
        (void)::fchown(file.get(), old.st_uid, old.st_gid); // best effort: only root may
    }
    const bool complete = ::fchmod(file.get(), mode) == 0 && writeBlocks(file.get(), blocks) &&
                          ::fsync(file.get()) == 0 && file.reset() &&
                          ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!complete) {
        file.reset();
        ::unlink(temporary.c_str());
    }
    return complete;
}

bool WriteWholeFile(Text name, std::initializer_list<ByteBlock> blocks) {
    return WriteWholeFile(name, std::span<const ByteBlock>(blocks.begin(), blocks.size()));
}

} // namespace kelmora
