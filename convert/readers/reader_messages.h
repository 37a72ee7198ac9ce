// SPDX-License-Identifier: MIT
// What a reader's library says while it decodes: warnings about damaged data that it went on past
// (libjpeg padding a JPEG cut short, libtiff repairing a strip), and the text of an error that
// stopped it. Readers may decode on threads of their own, so every call may come from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>

namespace kelmora::convert {

class ReaderMessages {
public:
    // `onWarning` hears each warning as it comes (on the reader's thread).
    explicit ReaderMessages(std::function<void(const char*)> onWarning = {});

    void warn(std::string_view text);
    // The reason a reader stopped, where its library said one; the first is kept.
    void fail(std::string_view text);
    // Forgets a failure said while readers were only trying the file.
    void forgetFailure();

    bool damaged() const;
    // The first warning, as a lasting text; "" when there was none.
    const char* firstWarning() const;
    // The failure's text, as a lasting text; null when none was said.
    const char* failure() const;

private:
    std::function<void(const char*)> onWarning_;
    mutable std::mutex mutex_;
    const char* firstWarning_ = "";
    bool damaged_ = false;
    const char* failure_ = nullptr;
};

} // namespace kelmora::convert
