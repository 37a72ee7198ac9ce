// SPDX-License-Identifier: MIT
#include "cli/json_text.h"

#include <cstdint>
#include <cstdio>

namespace kelmora::cli {
namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0: no overlong forms, no
// surrogates, nothing past U+10FFFF.
std::size_t validSequence(std::string_view text) {
    // Each byte is read as unsigned, so the range checks below work on 0x00-0xff.
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    // These are the bounds of the second byte; by default they are a plain continuation byte,
    // 0x80-0xbf.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;
    // Leads 0xc0 and 0xc1 could only start overlong two-byte forms, so they fall to the final else
    // and are rejected.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // After 0xe0 the second byte must be at least 0xa0, or the form would be overlong. After
        // 0xed it may be at most 0x9f, which excludes the surrogates U+D800-U+DFFF.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // After 0xf0 the second byte must be at least 0x90, or the form would be overlong. After
        // 0xf4 it may be at most 0x8f, which caps the sequence at U+10FFFF; leads 0xf5 and above
        // are rejected.
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // A sequence cut short at the end of the text returns 0, so each of its bytes is then escaped
    // on its own.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t at = 2; at < length; ++at) {
        if (byte(at) < 0x80 || byte(at) > 0xbf) {
            return 0;
        }
    }
    return length;
}

std::string escaped(unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", code);
    return text;
}

} // namespace

std::string jsonString(std::string_view bytes) {
    std::string json = "\"";
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (byte >= 0x80) {
            if (const std::size_t length = validSequence(bytes.substr(at))) {
                json += bytes.substr(at, length);
                at += length;
            } else {
                json += escaped(0xdc00 + byte);
                ++at;
            }
            continue;
        }
        switch (byte) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            json += byte < 0x20 || byte == 0x7f ? escaped(byte) : std::string(1, bytes[at]);
        }
        ++at;
    }
    return json + "\"";
}

} // namespace kelmora::cli
