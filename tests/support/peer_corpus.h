// SPDX-License-Identifier: MIT
// The third-party conformance images of ../shared/peer-corpus, which tests use when present.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kelmora::testing {

inline const std::filesystem::path kPeerCorpus = KELMORA_PEER_CORPUS;

inline bool peerCorpusPresent() {
    return std::filesystem::is_directory(kPeerCorpus);
}

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace kelmora::testing
