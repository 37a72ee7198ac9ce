// SPDX-License-Identifier: MIT
#include "cli/confinement.h"

#include "cli/status.h"
#include "cli/system_call_filter.h"
#include "fileio/scratch_file.h"

#include <sys/prctl.h>

namespace kelmora::cli {
namespace {

// The sanitizers' run time reads /proc, stops threads with ptrace and runs a symbolizer: their
// builds keep Landlock on writing but let reading through, and load no system-call filter.
#ifdef KELMORA_SANITIZER_BUILD
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

} // namespace

Confinement confine(const ConfinementPlan& plan) {
    Confinement confinement;
    // Landlock and seccomp both need it; it also keeps a set-user-ID program from gaining rights.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        confinement.landlock.error = errno;
        return confinement;
    }
    FileSystemRules rules{plan.writable, {}, kSanitizerBuild};
    if (plan.mayWriteInPlace) {
        rules.scratch = fileio::temporaryFolder();
    }
    confinement.landlock = restrictFileSystem(rules);
    if (!kSanitizerBuild) {
        confinement.filterTried = true;
        confinement.filterError = filterSystemCalls();
    }
    return confinement;
}

std::vector<std::string> describe(const Confinement& confinement, bool verbose) {
    std::vector<std::string> lines;
    const LandlockOutcome& landlock = confinement.landlock;
    if (landlock.error != 0) {
        lines.push_back("not confined by Landlock: " + systemReason(landlock.error));
    } else if (verbose) {
        lines.push_back(landlock.abi == 0
                            ? std::string("not confined by Landlock: the kernel does not offer it")
                            : "file system confined by Landlock (ABI " +
                                  std::to_string(landlock.abi) + ")");
    }
    if (confinement.filterTried && confinement.filterError != 0) {
        lines.push_back("no system-call filter: " + systemReason(confinement.filterError));
    } else if (verbose) {
        lines.push_back(confinement.filterTried
                            ? "system calls filtered by seccomp"
                            : "no system-call filter: this build runs under sanitizers");
    }
    return lines;
}

} // namespace kelmora::cli
