// SPDX-License-Identifier: MIT
// The system calls a confined conversion may make, as a seccomp filter on every thread of the
// process: memory, reading and writing descriptors it holds, the file calls that writing a target
// needs (Landlock decides where), threads, time and signals. Any other call fails with EPERM;
// one that only an attacker would make (a socket, running a program, tracing) ends the process
// with SIGSYS.
#pragma once

namespace kelmora::cli {

// 0 once the filter is loaded on all threads, else why not (errno). Needs no_new_privs set.
int filterSystemCalls();

} // namespace kelmora::cli
