// SPDX-License-Identifier: MIT
// libjpeg error handling for untrusted input: errors jump back to the caller's setjmp point, their
// text kept for a caller that wants to say it. Warnings are not failures: data that ends early is
// padded by libjpeg, and what it decodes is shown, as djpeg shows it; a caller that wants to know
// hears each warning.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>

namespace kelmora::imaging {

struct JpegErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // Where set, hears each warning, in libjpeg's words (damaged data it went on past).
    void (*onWarning)(void* context, const char* text) = nullptr;
    void* context = nullptr;
    // The last error's text, in libjpeg's words; its code is manager.msg_code.
    char error[JMSG_LENGTH_MAX] = {};
};

// Sets up the manager and returns it for `info.err`. The caller must setjmp(errors.jump)
// before its first libjpeg call, and keep only trivially destructible locals after that point.
jpeg_error_mgr* silentJpegErrors(JpegErrorManager& errors);

// The most working memory a decoder of untrusted bytes may take; beyond it libjpeg gives up
// with an error instead of exhausting the machine (a small progressive file can ask for GBs).
inline constexpr long kJpegMemoryLimit = 512L * 1024 * 1024;

// Call after jpeg_create_decompress.
inline void limitJpegMemory(jpeg_decompress_struct& info) {
    info.mem->max_memory_to_use = kJpegMemoryLimit;
}

// Whether `bytes` of file could hold the scan data of the picture whose header was just read.
// Every 8 x 8 block of every component costs at least one bit of Huffman-coded data, so a whole
// file holds at least a byte per eight blocks; a few bytes that claim a huge picture do not, and
// are refused before libjpeg takes storage in proportion to the claim. Arithmetic coding is
// exempt. Call after jpeg_read_header.
bool scanDataCouldHold(const jpeg_decompress_struct& info, std::uint64_t bytes);

} // namespace kelmora::imaging
