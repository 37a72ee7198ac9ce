// SPDX-License-Identifier: MIT
// What a decoder or reader made of some bytes: the result, or a refusal with a short static
// reason, so that callers and tests can tell which check fired.
#pragma once

#include <optional>
#include <utility>

namespace kelmora::imaging {

enum class Verdict {
    Ready,
    NotThisFormat, // the bytes are not of this decoder's format: another may take them
    Failed,        // of this format, but damaged, unsupported or beyond the caps
    // Of this format, but of a kind this reader does not read (say "BMP of 4 bits"): another
    // reader may still take it, and when none does, this is what the user learns.
    UnsupportedKind,
    // Of this format, but larger than the picture caps: refused for good, as Failed.
    OverCaps,
    // This format's signature, but a header past it that cannot be read: another reader may
    // still take the bytes, and when none does, this is what the user learns.
    SignatureOnly,
};

struct Refusal {
    Verdict verdict;
    const char* reason;
};

inline Refusal notThisFormat(const char* reason) {
    return {Verdict::NotThisFormat, reason};
}
inline Refusal failed(const char* reason) {
    return {Verdict::Failed, reason};
}
inline Refusal unsupportedKind(const char* reason) {
    return {Verdict::UnsupportedKind, reason};
}
inline Refusal overCaps(const char* reason) {
    return {Verdict::OverCaps, reason};
}
inline Refusal signatureOnly(const char* reason) {
    return {Verdict::SignatureOnly, reason};
}

template <typename T> class [[nodiscard]] Outcome {
public:
    Outcome(T value)
        : value_(std::move(value)) {}
    Outcome(Refusal refusal)
        : verdict_(refusal.verdict)
        , reason_(refusal.reason) {}

    Verdict verdict() const { return verdict_; }
    bool ready() const { return verdict_ == Verdict::Ready; }
    explicit operator bool() const { return ready(); }
    // Why the bytes were refused; empty when ready.
    const char* reason() const { return reason_; }
    Refusal refusal() const { return {verdict_, reason_}; }

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

private:
    std::optional<T> value_;
    Verdict verdict_ = Verdict::Ready;
    const char* reason_ = "";
};

} // namespace kelmora::imaging
