// SPDX-License-Identifier: MIT
// Which step of a file operation failed, and the system's error number for it, so that the
// caller can say what really went wrong instead of guessing afterwards.
#pragma once

namespace kelmora::fileio {

// The step of a target that is kept because it exists (ExistingTarget::Keep).
inline constexpr char kAlreadyExists[] = "already exists";

struct FileFailure {
    // A short static text naming the step ("cannot make a new file in its folder"); empty
    // while nothing has failed.
    const char* step = "";
    // errno of that step; 0 where the refusal is ours rather than the system's.
    int error = 0;

    bool failed() const { return step[0] != '\0'; }
};

} // namespace kelmora::fileio
