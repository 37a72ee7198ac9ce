// SPDX-License-Identifier: MIT
// How many processors this process can keep busy: the ones it may run on, lowered by a cgroup's
// CPU quota (a container's or a service's limit).
#pragma once

#include <string_view>

namespace kelmora::base {

// The processors in this process's affinity set (sched_getaffinity), lowered by the tightest
// cgroup v2 quota (cpu.max) of its cgroup and the cgroups above it; at least 1.
int availableCores();

// availableCores() as it was at the first call: the encoder asks at every picture, and a batch
// encodes many (and may be confined, with /proc and /sys closed, by the second).
int availableCoresOnce();

// `cores` lowered by the quota that a cpu.max file's text states ("max 100000" for none,
// "150000 100000" for one and a half processors, which keep 2 busy); at least 1.
int coresWithinQuota(int cores, std::string_view cpuMax);

} // namespace kelmora::base
