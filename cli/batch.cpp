// SPDX-License-Identifier: MIT
#include "cli/batch.h"

#include "cli/convert_one.h"
#include "convert/available_cores.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace kelmora::cli {

namespace {

// A file by its device and inode, whatever path names it.
using FileIdentity = std::pair<dev_t, ino_t>;

struct ExistingFile {
    FileIdentity identity;
    bool hasOtherLinks;
};

std::optional<ExistingFile> existingFile(const std::string& name) {
    struct stat info {};
    if (name == "-" || ::stat(name.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return ExistingFile{{info.st_dev, info.st_ino}, info.st_nlink > 1};
}

} // namespace

std::vector<Conversion> plannedConversions(const Options& options) {
    const std::vector<std::string>& operands = options.operands;
    if (!options.outputDir) {
        return {{operands.at(0), operands.at(1), {}}};
    }
    // A target that is one of the sources would be replaced by a conversion, its own or
    // another's, before or while it is read. Even with --in-place, one with other links would be
    // written into while it is read.
    std::map<FileIdentity, std::string> sources;
    for (const std::string& source : operands) {
        if (const auto file = existingFile(source)) {
            sources.try_emplace(file->identity, source);
        }
    }
    std::vector<Conversion> conversions;
    std::map<std::string, std::string> takenBy;
    for (const std::string& source : operands) {
        const std::filesystem::path name = std::filesystem::path(source).stem();
        const std::string target =
            (std::filesystem::path(*options.outputDir) / name).string() + ".jpg";
        const auto [earlier, first] = takenBy.try_emplace(target, source);
        std::string refusal;
        if (!first) {
            refusal = source + ": " + target + " is already the target of " + earlier->second;
        } else if (const auto file = existingFile(target);
                   file && sources.contains(file->identity)) {
            const std::string same =
                source + ": " + target + " is the source " + sources.at(file->identity);
            if (!options.inPlace) {
                refusal = same + " (--in-place lets the conversion replace it)";
            } else if (file->hasOtherLinks) {
                refusal = same + " and has other links, so it would be written while it is read";
            }
        }
        conversions.push_back({source, target, std::move(refusal)});
    }
    return conversions;
}

std::optional<Outcome> refusedOutputFolder(const std::string& folder) {
    // Made as `mkdir -p` makes it, parents included; nothing to do where it is already there.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        const int error = made ? made.value() : errno;
        return Outcome{kExitTargetNotWritten,
                       folder + ": cannot take the output: " + systemReason(error)};
    }
    if (!S_ISDIR(info.st_mode)) {
        return Outcome{kExitTargetNotWritten,
                       folder + ": cannot take the output: " + systemReason(ENOTDIR)};
    }
    return std::nullopt;
}

int runConversions(const std::vector<Conversion>& conversions, const Options& options) {
    int jobs = options.jobs;
    if (jobs == 0) {
        jobs = convert::availableCores();
    }
    std::vector<int> statuses(conversions.size(), kExitConverted);
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t i = next++; i < conversions.size(); i = next++) {
            const Conversion& conversion = conversions[i];
            const Outcome outcome = conversion.refusal.empty()
                                        ? convertOne(conversion.source, conversion.target,
                                                     options.settings, options.reading)
                                        : Outcome{kExitTargetNotWritten, conversion.refusal};
            statuses[i] = outcome.status;
            if (outcome.status != kExitConverted) {
                // One call, so the line is never interleaved with another worker's.
                std::fprintf(stderr, "kelmora-convert: %s\n", outcome.message.c_str());
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t workers = std::min(static_cast<std::size_t>(jobs), conversions.size());
        for (std::size_t n = 1; n < workers; ++n) {
            helpers.emplace_back(work);
        }
        work();
    }
    return statuses.empty() ? kExitConverted : std::ranges::max(statuses);
}

} // namespace kelmora::cli
