// SPDX-License-Identifier: MIT
#include "convert/readers/reader_messages.h"

#include "convert/readers/lasting_text.h"

#include <string>

namespace kelmora::convert {

// `onWarning` is moved in and may be empty, in which case warnings are only recorded.
ReaderMessages::ReaderMessages(std::function<void(const char*)> onWarning)
    : onWarning_(std::move(onWarning)) {}

// The first warning alone is kept as text and marks the source damaged; every warning, the first
// included, still reaches `onWarning_`.
void ReaderMessages::warn(std::string_view text) {
    {
        const std::lock_guard lock(mutex_);
        if (!damaged_) {
            damaged_ = true;
            firstWarning_ = lastingText(text, "the source is damaged");
        }
    }
    // The callback runs after the lock is released, so it may call damaged() or firstWarning()
    // without locking the non-recursive mutex a second time.
    if (onWarning_) {
        // The copy ends the text with a null, which a `string_view` need not have.
        const std::string whole(text);
        onWarning_(whole.c_str());
    }
}

void ReaderMessages::fail(std::string_view text) {
    const std::lock_guard lock(mutex_);
    // A later failure is dropped while one is kept; forgetFailure clears the slot so that the next
    // failure is recorded.
    if (failure_ == nullptr) {
        failure_ = lastingText(text, "the picture's data cannot be decoded");
    }
}

void ReaderMessages::forgetFailure() {
    const std::lock_guard lock(mutex_);
    failure_ = nullptr;
}

bool ReaderMessages::damaged() const {
    const std::lock_guard lock(mutex_);
    return damaged_;
}

const char* ReaderMessages::firstWarning() const {
    const std::lock_guard lock(mutex_);
    return firstWarning_;
}

const char* ReaderMessages::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

} // namespace kelmora::convert
