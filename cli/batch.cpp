// SPDX-License-Identifier: MIT
#include "cli/batch.h"

#include "cli/shown_name.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <sys/stat.h>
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

// Where SOURCE's JPEG goes: DIR/NAME.jpg, or with --keep-folders DIR/FOLDERS/NAME.jpg, FOLDERS
// being the SOURCE's folders below the base. Empty, with `refusal` said, for a SOURCE outside
// the base. The paths are compared as written (made absolute, "." and ".." taken out), not with
// symbolic links resolved, so the folders kept are the ones the user sees.
std::string targetOf(const std::string& source, const Options& options, std::string& refusal) {
    namespace fs = std::filesystem;
    const fs::path name = fs::path(source).stem();
    fs::path folders;
    if (options.keepFolders) {
        const std::string base = options.base.value_or(".");
        std::error_code failed;
        const fs::path from = fs::absolute(base, failed).lexically_normal();
        const fs::path relative =
            fs::absolute(source, failed).lexically_normal().lexically_relative(from);
        if (failed || relative.empty() || *relative.begin() == "..") {
            refusal = shownName(source) + (options.base
                                               ? ": is outside the base folder " + shownName(base)
                                               : std::string(": is outside the current folder, the "
                                                             "base of --keep-folders (--base names "
                                                             "another)"));
            return {};
        }
        folders = relative.parent_path();
    }
    return (fs::path(*options.outputDir) / folders / name).string() + ".jpg";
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
        std::string refusal;
        const std::string target = targetOf(source, options, refusal);
        if (!refusal.empty()) {
            conversions.push_back({source, target, std::move(refusal)});
            continue;
        }
        const auto [earlier, first] = takenBy.try_emplace(target, source);
        if (!first) {
            refusal = shownName(source) + ": " + shownName(target) + " is already the target of " +
                      shownName(earlier->second);
        } else if (const auto file = existingFile(target);
                   file && sources.contains(file->identity)) {
            const std::string same = shownName(source) + ": " + shownName(target) +
                                     " is the source " + shownName(sources.at(file->identity));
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

std::optional<Outcome> refusedLog(const std::string& log,
                                  const std::vector<Conversion>& conversions) {
    namespace fs = std::filesystem;
    const auto refused = [&](const std::string& why) {
        return Outcome{kExitInvalidArguments, shownName(log) + ": not a log: " + why};
    };
    const std::optional<ExistingFile> logFile = existingFile(log);
    struct stat info {};
    if (logFile && ::stat(log.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return refused(systemReason(EISDIR));
    }
    std::error_code failed;
    const fs::path logPath = fs::weakly_canonical(log, failed);
    for (const Conversion& conversion : conversions) {
        for (const std::string* name : {&conversion.source, &conversion.target}) {
            const bool isSource = name == &conversion.source;
            if (*name == "-") {
                continue;
            }
            const std::optional<ExistingFile> file = existingFile(*name);
            // A target not made yet is the log where the two paths lead to the same place.
            std::error_code unresolved;
            const bool same = file ? logFile && file->identity == logFile->identity
                                   : !isSource && !failed &&
                                         fs::weakly_canonical(*name, unresolved) == logPath &&
                                         !unresolved;
            if (same) {
                return refused(std::string(isSource ? "it is the SOURCE " : "it is the TARGET ") +
                               shownName(*name) + " of this run");
            }
        }
    }
    return std::nullopt;
}

std::optional<Outcome> refusedOutputFolder(const std::string& folder) {
    // Made as `mkdir -p` makes it, parents included; nothing to do where it is already there.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        const int error = made ? made.value() : errno;
        return Outcome{kExitTargetNotWritten,
                       shownName(folder) + ": cannot take the output: " + systemReason(error)};
    }
    if (!S_ISDIR(info.st_mode)) {
        return Outcome{kExitTargetNotWritten,
                       shownName(folder) + ": cannot take the output: " + systemReason(ENOTDIR)};
    }
    return std::nullopt;
}

} // namespace kelmora::cli
