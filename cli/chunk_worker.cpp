// SPDX-License-Identifier: MIT
#include "cli/chunk_worker.h"

#include "cli/shown_name.h"
#include "cli/worker_records.h"
#include "fileio/file_descriptor.h"
#include "fileio/write_all.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

// Runs a range of conversions in a forked child process and reports how each one ended through a
// pipe. The child prepares, confines and converts the range, then encodes each result as a record.
// A mutex guards the writes because convertRange calls back from several threads. The parent
// decodes records as they arrive, hands each conversion to the sink once and marks it told. When
// the pipe closes, the parent waits for the child, and every conversion still without a record is
// reported failed, with a reason taken from how the child ended.
[[noreturn]] void workerMain(const std::vector<Conversion>& conversions, Range range,
                             const Options& options, int jobs, bool speak, int results) {
    std::mutex writing;
    // Once a write fails, && skips every later write, and exit status 1 tells the parent.
    bool told = true;
    std::vector<Prepared> prepared = prepareAndConfine(conversions, range, options, jobs, speak);
    convertRange(conversions, range, prepared, options, jobs, [&](std::size_t index, Done done) {
        const std::string record = encodeRecord({index, std::move(done)});
        const std::lock_guard lock(writing);
        told =
            told && fileio::writeAll(results, {reinterpret_cast<const std::uint8_t*>(record.data()),
                                               record.size()});
    });
    // _exit skips the stdio flush that exit would do, so pending output is flushed here.
    std::fflush(stdout);
    ::_exit(told ? 0 : 1);
}

// Why the worker's unfinished conversions did not end, from its wait status.
std::string workerEnd(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return "the conversion was stopped by signal " + std::to_string(signal) + " (" +
               ::strsignal(signal) + ")";
    }
    return "the conversion's worker ended with status " + std::to_string(WEXITSTATUS(status));
}

} // namespace

void convertInWorker(const std::vector<Conversion>& conversions, Range range,
                     const Options& options, int jobs, bool speak, const DoneSink& sink) {
    // Indexed by i - range.first, one flag per conversion of the range.
    std::vector<bool> told(range.last - range.first, false);
    const auto fail = [&](const std::string& reason) {
        for (std::size_t i = range.first; i < range.last; ++i) {
            if (!told[i - range.first]) {
                sink(i, {Finish::Failed,
                         {kExitSourceUnreadable, shownName(conversions[i].source) + ": " + reason},
                         {}});
            }
        }
    };
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail("not converted: no worker could be started: " + systemReason(errno));
        return;
    }
    fileio::FileDescriptor reading(ends[0]);
    fileio::FileDescriptor writing(ends[1]);
    // Flushed before fork so that buffered output is not written twice, once by each process.
    std::fflush(stdout);
    const pid_t worker = ::fork();
    if (worker < 0) {
        fail("not converted: no worker could be started: " + systemReason(errno));
        return;
    }
    if (worker == 0) {
        reading.close();
        workerMain(conversions, range, options, jobs, speak, writing.get());
    }
    // The parent must close its write end, or read would never return 0 after the child exits.
    writing.close();
    std::vector<std::uint8_t> bytes;
    bool malformed = false;
    std::uint8_t block[65536];
    for (ssize_t got = 0; !malformed && (got = ::read(reading.get(), block, sizeof block)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any other read error ends reading, and the conversions not yet told are failed
            // below.
            break;
        }
        // Bytes are kept across reads because one record may arrive split over several.
        bytes.insert(bytes.end(), block, block + got);
        std::size_t used = 0;
        for (WorkerRecord record; !malformed;) {
            std::size_t length = 0;
            const Decoded decoded = decodeRecord(std::span(bytes).subspan(used), range.first,
                                                 range.last, record, length);
            // An incomplete record stays in bytes until the next read completes it.
            if (decoded == Decoded::NeedMore) {
                break;
            }
            // A record out of place, or a second one for a conversion, is as bad as a damaged one.
            malformed = decoded == Decoded::Malformed || told[record.index - range.first];
            if (!malformed) {
                told[record.index - range.first] = true;
                sink(record.index, std::move(record.done));
                used += length;
            }
        }
        // Only decoded records are dropped, and a partial record at the tail stays.
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
    }
    // The parent stops reading here, so the child is killed rather than left blocked on a full
    // pipe while waitpid waits for it.
    if (malformed) {
        ::kill(worker, SIGKILL);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(worker, &status, 0) < 0 && errno == EINTR) {
    }
    // fail reaches only conversions without a record, so a clean exit after every record produces
    // no message.
    if (malformed) {
        fail("the conversion's worker sent a malformed result");
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(workerEnd(status));
    } else {
        fail("the conversion's worker ended before it");
    }
}

} // namespace kelmora::cli
