// SPDX-License-Identifier: MIT
#include "fileio/replacement_file.h"

#include "fileio/in_place.h"
#include "fileio/pending_names.h"
#include "fileio/regular_file.h"
#include "fileio/scratch_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kelmora::fileio {

std::string resolvedTarget(const std::string& name) {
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

namespace {

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new file without a name is linked by its descriptor: through /proc, or with AT_EMPTY_PATH
// where the process has the right (root).
bool unnamedFilesCanBeNamed() {
    return ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
}

bool linkByDescriptor(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A short name, so that a target of the longest name a folder takes still has one beside it.
std::string shortNameIn(const std::string& folder) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<std::uint8_t, 6> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        std::random_device fallback;
        for (std::uint8_t& byte : random) {
            byte = static_cast<std::uint8_t>(fallback());
        }
    }
    std::string name = folder + ".kelmora-";
    for (const std::uint8_t byte : random) {
        name += kLetters[byte % (sizeof kLetters - 1)];
    }
    return name;
}

// The folder refuses a new file for lack of rights, rather than for want of room or a name.
bool refusedForRights(int error) {
    return error == EACCES || error == EPERM;
}

void flushFolder(const std::string& folder) {
    const FileDescriptor handle(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.valid()) {
        (void)::fsync(handle.get()); // some file systems refuse it; the rename is done anyway
    }
}

} // namespace

ReplacementFile::ReplacementFile(const std::string& target, ExistingTarget existing)
    : target_(existing == ExistingTarget::Keep ? target : resolvedTarget(target))
    , existing_(existing) {
    const std::size_t slash = target_.rfind('/');
    folder_ = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    struct stat present {};
    // Any name counts, a dangling symbolic link included.
    if (existing_ == ExistingTarget::Keep && ::lstat(target_.c_str(), &present) == 0) {
        fail(kAlreadyExists, 0);
        return;
    }
    open();
}

bool ReplacementFile::fail(const char* step, int error) {
    failure_ = {step, error};
    return false;
}

void ReplacementFile::open() {
    old_ = openRegularFile(target_.c_str(), O_WRONLY);
    if (old_.valid()) {
        if (::fstat(old_.get(), &oldInfo_) != 0) {
            fail("cannot be examined", errno);
            return;
        }
        if (isReadOnly(oldInfo_)) {
            fail("cannot be written", EACCES);
            return;
        }
        if (!lockWholeFile(old_.get(), true)) {
            fail("another program is writing it", 0);
            return;
        }
        if (carriesMoreThanItsBytes(old_.get(), oldInfo_)) {
            openInPlace();
            return;
        }
    } else if (errno == EINVAL || errno == ENXIO) {
        // A device, a socket or a FIFO nobody reads (which refuses a non-blocking writer).
        fail("not a regular file", 0);
        return;
    } else if (errno != ENOENT) {
        fail("cannot be written", errno);
        return;
    }
    if (openBeside()) {
        if (!old_.valid() || takeOldOwnerAndMode()) {
            return;
        }
        dropNewFile();
        if (failure_.failed()) {
            return;
        }
        openInPlace(); // an owner or group this writer cannot give
        return;
    }
    if (old_.valid() && refusedForRights(failure_.error)) {
        failure_ = {};
        openInPlace();
    }
}

bool ReplacementFile::openBeside() {
    if (unnamedFilesCanBeNamed()) {
        const std::string folder = folder_.empty() ? "." : folder_;
        // Write-only: the new file is never read back, and a confined converter may read nothing
        // in the folders it writes into.
        content_ = FileDescriptor(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (content_.valid()) {
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return fail("cannot make a new file in its folder", errno);
        }
    }
    // A file system without unnamed files: a short name, removed again by a termination signal.
    // Write-only, as above (mkostemp would open it for reading too).
    std::string name;
    for (int attempt = 0; attempt < 100 && !content_.valid(); ++attempt) {
        name = shortNameIn(folder_);
        content_ = FileDescriptor(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!content_.valid() && errno != EEXIST) {
            break;
        }
    }
    if (!content_.valid()) {
        return fail("cannot make a new file in its folder", errno);
    }
    temporary_ = name;
    (void)holdPendingName(temporary_);
    if (::fchmod(content_.get(), newFileMode()) != 0) {
        return fail("cannot give the new file its permissions", errno);
    }
    return true;
}

bool ReplacementFile::takeOldOwnerAndMode() {
    struct stat made {};
    if (::fstat(content_.get(), &made) != 0) {
        return fail("cannot be examined", errno);
    }
    if ((made.st_uid != oldInfo_.st_uid || made.st_gid != oldInfo_.st_gid) &&
        ::fchown(content_.get(), oldInfo_.st_uid, oldInfo_.st_gid) != 0) {
        return false; // not a failure: the old file is written in place instead
    }
    // A folder's default ACL would give the new file entries the old one never had.
    if (::fremovexattr(content_.get(), "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        return fail("cannot give the new file the old one's permissions", errno);
    }
    if (::fchmod(content_.get(), oldInfo_.st_mode & 07777) != 0) {
        return fail("cannot give the new file the old one's permissions", errno);
    }
    return true;
}

void ReplacementFile::openInPlace() {
    content_ = scratchFile();
    if (!content_.valid()) {
        fail("cannot hold the new content in the temporary folder", errno);
        return;
    }
    inPlace_ = true;
}

void ReplacementFile::dropNewFile() {
    content_.close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        letGoPendingName(temporary_);
        temporary_.clear();
    }
}

ReplacementFile::~ReplacementFile() {
    dropNewFile();
}

bool ReplacementFile::commit() {
    if (!ready()) {
        return false;
    }
    if (inPlace_) {
        return commitInPlace();
    }
    return existing_ == ExistingTarget::Keep ? commitAsNewName() : commitByRename();
}

bool ReplacementFile::nameTheNewFile() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = shortNameIn(folder_);
        // Held before it exists, so that no moment passes in which a signal would leave it.
        const bool held = holdPendingName(name);
        if (linkByDescriptor(content_.get(), name)) {
            temporary_ = std::move(name);
            return true;
        }
        const int error = errno;
        if (held) {
            letGoPendingName(name);
        }
        if (error != EEXIST) {
            return fail("cannot give the new file a name", error);
        }
    }
    return fail("cannot give the new file a name", EEXIST);
}

bool ReplacementFile::commitByRename() {
    if (::fsync(content_.get()) != 0) {
        return fail("cannot flush the new file", errno);
    }
    if (temporary_.empty() && !nameTheNewFile()) {
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        // A sticky folder lets only the owner replace a file by rename: write it in place.
        if (error == EPERM && old_.valid()) {
            const FileFailure written = overwriteInPlace(old_.get(), content_.get());
            dropNewFile();
            if (written.failed()) {
                return fail(written.step, written.error);
            }
            return old_.close() || fail("cannot flush the new content", errno);
        }
        return fail("cannot put the new file in its place", error);
    }
    return settleNamed();
}

bool ReplacementFile::settleNamed() {
    if (!temporary_.empty()) {
        letGoPendingName(temporary_);
        temporary_.clear();
    }
    if (!content_.close()) {
        return fail("cannot flush the new file", errno);
    }
    flushFolder(folder_);
    return true;
}

bool ReplacementFile::commitAsNewName() {
    if (::fsync(content_.get()) != 0) {
        return fail("cannot flush the new file", errno);
    }
    if (temporary_.empty()) {
        if (!linkByDescriptor(content_.get(), target_)) {
            return failToName(errno);
        }
    } else {
        bool linked = false;
        if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                        RENAME_NOREPLACE) != 0) {
            // A file system without the flag: a second link refuses an existing name as well.
            if ((errno != EINVAL && errno != ENOSYS) ||
                ::link(temporary_.c_str(), target_.c_str()) != 0) {
                return failToName(errno);
            }
            linked = true;
        }
        if (linked) {
            ::unlink(temporary_.c_str());
        }
    }
    return settleNamed();
}

bool ReplacementFile::failToName(int error) {
    return error == EEXIST ? fail(kAlreadyExists, 0)
                           : fail("cannot put the new file in its place", error);
}

bool ReplacementFile::commitInPlace() {
    const FileFailure written = overwriteInPlace(old_.get(), content_.get());
    content_.close();
    if (written.failed()) {
        return fail(written.step, written.error);
    }
    return old_.close() || fail("cannot flush the new content", errno);
}

} // namespace kelmora::fileio
