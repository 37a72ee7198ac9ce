// SPDX-License-Identifier: MIT
// A read-only cursor over untrusted bytes. Every read is bounds-checked; a read past the end
// fails and latches the cursor into the failed state, so a parser can check once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelmora::base {

class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes)
        : bytes_(bytes) {}

    bool ok() const { return ok_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return ok_ ? bytes_.size() - position_ : 0; }

    // Moves to an absolute offset; fails beyond the end.
    bool seek(std::size_t offset) {
        if (!ok_ || offset > bytes_.size()) {
            return fail();
        }
        position_ = offset;
        return true;
    }
    bool skip(std::size_t count) { return count <= remaining() ? seek(position_ + count) : fail(); }

    std::uint8_t u8() {
        if (remaining() < 1) {
            fail();
            return 0;
        }
        return bytes_[position_++];
    }
    std::uint16_t u16le() {
        const std::uint16_t low = u8();
        return static_cast<std::uint16_t>(low | u8() << 8);
    }
    std::uint32_t u32le() {
        const std::uint32_t low = u16le();
        return low | std::uint32_t{u16le()} << 16;
    }
    std::int32_t s32le() { return static_cast<std::int32_t>(u32le()); }

    // The bytes not yet read, left unread.
    std::span<const std::uint8_t> rest() const {
        return ok_ ? bytes_.subspan(position_) : std::span<const std::uint8_t>{};
    }

    // The next `count` bytes, or an empty span (and the failed state) when fewer remain.
    std::span<const std::uint8_t> take(std::size_t count) {
        if (count > remaining()) {
            fail();
            return {};
        }
        const auto taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }

private:
    bool fail() {
        ok_ = false;
        return false;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

} // namespace kelmora::base
