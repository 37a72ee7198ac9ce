// SPDX-License-Identifier: MIT
#include "cli/shown_name.h"

#include <cstdint>

namespace kelmora::cli {
namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 where the byte there starts none.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text starts nothing.
    if (at + length > text.size()) {
        return 0;
    }
    // The mask 0x7F >> length keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3,
    // 0x07 for 4.
    std::uint32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    // C1 controls (U+0080 to U+009F) move terminals as the C0 ones do.
    const bool control = point >= 0x80 && point <= 0x9F;
    // For example, C0 80 decodes to 0, below 0x80 (an overlong form); ED A0 80 decodes to U+D800,
    // a surrogate; C2 85 decodes to U+0085, a C1 control. Each of these gives 0.
    return point < lowest || point > 0x10FFFF || surrogate || control ? 0 : length;
}

bool isControl(std::uint8_t byte) {
    // Only a lead byte is tested here; bytes from 0x80 up are judged by utf8Length.
    return byte < 0x20 || byte == 0x7F;
}

// The escape of one byte inside $'…'.
std::string escaped(std::uint8_t byte) {
    switch (byte) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default: {
        // Three octal digits, always: 0x1B gives \033 and 0xFF gives \377.
        const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                              static_cast<char>('0' + (byte >> 3 & 7)),
                              static_cast<char>('0' + (byte & 7))};
        return std::string(octal, sizeof octal);
    }
    }
}

} // namespace

std::string shownName(std::string_view name) {
    bool plain = true;
    // The first pass stops at the first byte that starts no valid sequence or is a control; a name
    // with neither is returned unchanged.
    for (std::size_t at = 0; at < name.size() && plain;) {
        const std::size_t length = utf8Length(name, at);
        plain = length > 0 && !isControl(static_cast<std::uint8_t>(name[at]));
        at += length;
    }
    if (plain) {
        return std::string(name);
    }
    // Runs of printable text in '…' (a quote as '\''), every other byte in $'…'.
    std::string shown;
    bool inQuotes = false;
    bool inEscapes = false;
    // Both kinds of run end with a single quote, so one close serves either.
    const auto close = [&] {
        if (inQuotes || inEscapes) {
            shown += '\'';
        }
        inQuotes = inEscapes = false;
    };
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = utf8Length(name, at);
        const auto byte = static_cast<std::uint8_t>(name[at]);
        // Only the first byte of a bad sequence is escaped here. The bytes after it are then
        // looked at on their own; continuation bytes start no sequence, so they are escaped too.
        // "a\nb" becomes 'a'$'\n''b'.
        if (length == 0 || isControl(byte)) {
            if (!inEscapes) {
                close();
                shown += "$'";
                inEscapes = true;
            }
            shown += escaped(byte);
            ++at;
            continue;
        }
        if (byte == '\'') {
            close();
            // A quote always stands outside both kinds of run, as \'.
            shown += "\\'";
            ++at;
            continue;
        }
        if (!inQuotes) {
            close();
            shown += '\'';
            inQuotes = true;
        }
        shown.append(name.substr(at, length));
        at += length;
    }
    // Ends the last run, if one is still open.
    close();
    return shown;
}

} // namespace kelmora::cli
