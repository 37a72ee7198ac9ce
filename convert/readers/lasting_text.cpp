// SPDX-License-Identifier: MIT
#include "convert/readers/lasting_text.h"

#include <mutex>
#include <set>
#include <string>

namespace kelmora::convert {
namespace {

// Enough for every message libjpeg, libpng and libtiff give, with the numbers of many files.
constexpr std::size_t kMostTexts = 4096;

} // namespace

const char* lastingText(std::string_view text, const char* fallback) {
    static std::mutex mutex;
    // A set's elements never move, so each pointer stays valid while the set lives.
    static std::set<std::string, std::less<>> texts;
    const std::lock_guard lock(mutex);
    if (const auto found = texts.find(text); found != texts.end()) {
        return found->c_str();
    }
    if (texts.size() >= kMostTexts) {
        return fallback;
    }
    return texts.emplace(text).first->c_str();
}

} // namespace kelmora::convert
