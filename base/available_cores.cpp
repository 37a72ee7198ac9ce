// SPDX-License-Identifier: MIT
#include "base/available_cores.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>

namespace kelmora::base {
namespace {

// Returns the file's whole text. A missing or unreadable file yields empty text, which
// coresWithinQuota treats as no quota.
std::string textOf(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The cgroup v2 path of this process ("0::/path"), or empty where there is none.
std::string ownCgroup() {
    std::istringstream lines(textOf("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        // Only the cgroup v2 entry has hierarchy 0 and an empty controller list, so the text after
        // "0::" is this process's cgroup path.
        if (line.rfind("0::", 0) == 0) {
            return line.substr(3);
        }
    }
    return {};
}

bool readWhole(std::string_view text, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both the error check and the end check are needed, so "100000x" or an empty field fails
    // instead of reading a prefix.
    return error == std::errc{} && end == text.data() + text.size();
}

} // namespace

int coresWithinQuota(int cores, std::string_view cpuMax) {
    cores = std::max(cores, 1);
    while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) {
        cpuMax.remove_suffix(1);
    }
    const std::size_t space = cpuMax.find(' ');
    long long quota = 0;
    long long period = 0;
    if (space == std::string_view::npos || !readWhole(cpuMax.substr(0, space), quota) ||
        !readWhole(cpuMax.substr(space + 1), period) || quota <= 0 || period <= 0) {
        return cores; // "max", or nothing that reads as a quota
    }
    // The division rounds up: a quota of 150000 over a period of 100000 gives (150000 + 99999) /
    // 100000 = 2. The clamp means a quota can only lower the count.
    const long long quotaCores = (quota + period - 1) / period;
    return static_cast<int>(std::clamp<long long>(quotaCores, 1, cores));
}

int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the affinity cannot be read, the count starts from one core.
    int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    // Every cgroup from the process's own up to the root may set a quota.
    std::string group = ownCgroup();
    while (!group.empty()) {
        cores = coresWithinQuota(cores, textOf("/sys/fs/cgroup" + group + "/cpu.max"));
        if (group == "/") {
            break;
        }
        const std::size_t slash = group.find_last_of('/');
        // Walks up one level at a time: "/a/b" becomes "/a", and "/a" becomes "/" because its
        // slash is at 0. Each level can only lower the count, so the tightest quota wins.
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
    return std::max(cores, 1);
}

int availableCoresOnce() {
    // A function-local static is initialized once, so later calls return the first count even if
    // quotas change.
    static const int cores = availableCores();
    return cores;
}

} // namespace kelmora::base
