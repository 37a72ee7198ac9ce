// SPDX-License-Identifier: MIT
// ReadWholeFile and WriteWholeFile on POSIX. Share modes become advisory open-file-description
// locks, so cooperating readers and writers are honoured. Only regular files are read or
// replaced, and a write replaces the target only once every byte is on disk
// (fileio::ReplacementFile).
#include "fileio/read_all.h"
#include "fileio/regular_file.h"
#include "fileio/replacement_file.h"
#include "fileio/write_all.h"
#include "runtime/runtime.h"

#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

ByteBlock ReadWholeFile(Text name) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    const fileio::FileDescriptor file = fileio::openRegularFile(name, O_RDONLY);
    struct stat info {};
    // Others may go on reading, but a file held by a writer is not read.
    if (!file.valid() || !fileio::lockWholeFile(file.get(), false) ||
        ::fstat(file.get(), &info) != 0) {
        return nullptr;
    }
    if (info.st_size <= 0 || info.st_size > std::numeric_limits<std::int32_t>::max()) {
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    // Read straight into the block, so that a file costs its own size once.
    std::uint8_t* block = AllocateBlock(length);
    const ssize_t arrived = fileio::readAll(file.get(), {block + kBlockHeaderSize, length});
    if (arrived == static_cast<ssize_t>(length)) {
        return block;
    }
    // A failed read, or a file that ended sooner than its length promised.
    const ByteBlock shorter =
        arrived > 0 ? MakeByteBlock({block + kBlockHeaderSize, static_cast<std::size_t>(arrived)})
                    : nullptr;
    ReleaseValue(block);
    return shorter;
}

bool WriteWholeFile(Text name, std::span<const ByteBlock> blocks) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    fileio::ReplacementFile file(name);
    if (!file.ready()) {
        return false;
    }
    for (ByteBlock block : blocks) {
        if (!fileio::writeAll(file.fd(), BlockBytes(block))) {
            return false;
        }
    }
    return file.commit();
}

bool WriteWholeFile(Text name, std::initializer_list<ByteBlock> blocks) {
    return WriteWholeFile(name, std::span<const ByteBlock>(blocks.begin(), blocks.size()));
}

} // namespace kelmora
