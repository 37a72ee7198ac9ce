// SPDX-License-Identifier: MIT
// The third-party conformance images of ../shared/peer-corpus, which tests use when present.
#pragma once

#include <filesystem>

namespace kelmora::testing {

inline const std::filesystem::path kPeerCorpus = KELMORA_PEER_CORPUS;

inline bool peerCorpusPresent() {
    return std::filesystem::is_directory(kPeerCorpus);
}

} // namespace kelmora::testing
