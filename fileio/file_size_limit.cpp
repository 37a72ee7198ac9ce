// SPDX-License-Identifier: MIT
#include "fileio/file_size_limit.h"

#include <csignal>

namespace kelmora::fileio {

void failWritesPastTheFileSizeLimit() {
#ifdef SIGXFSZ
    // Ignored for the whole process; where SIGXFSZ does not exist, nothing changes.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace kelmora::fileio
