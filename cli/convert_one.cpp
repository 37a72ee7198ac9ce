// SPDX-License-Identifier: MIT
#include "cli/convert_one.h"

#include "cli/shown_name.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

// The operand "-" is shown as the stream it stands for, named by the caller ("standard input" or
// "standard output"); any other operand goes through shownName.
std::string nameOf(const std::string& operand, const char* standardStream) {
    return operand == "-" ? standardStream : shownName(operand);
}

// "NAME: step" and, where the system gave one, ": its reason".
std::string failureLine(const std::string& name, const kelmora_result& result) {
    // The system's text is added only when the result carries an errno. For example, target
    // "a.jpg" and reason "cannot be written" with ENOSPC give "a.jpg: cannot be written: "
    // followed by the text systemReason gives for ENOSPC.
    std::string line = name + ": " + result.reason;
    if (result.error != 0) {
        line += ": " + systemReason(result.error);
    }
    return line;
}

// The reader's own reason, but for bytes no reader knows, and for a known format of a kind not
// read, which the user learns as such.
std::string sourceRefusal(const kelmora_result& result) {
    // The line is chosen by the result's detail, not its code. An unrecognized format drops the
    // reader's reason entirely, while an unsupported kind keeps it as the name of the kind.
    switch (result.detail) {
    case KELMORA_DETAIL_UNKNOWN_FORMAT:
        return "not a picture that can be read";
    case KELMORA_DETAIL_UNSUPPORTED_KIND:
        return std::string("not a picture that can be read: ") + result.reason +
               " is not supported";
    case KELMORA_DETAIL_DAMAGED:
        return std::string("damaged, not converted: ") + result.reason;
    default:
        return result.error != 0 ? std::string(result.reason) + ": " + systemReason(result.error)
                                 : result.reason;
    }
}

// A clean conversion gives the default Outcome. Damage and an unreadable source name the SOURCE,
// and every other code is laid on the TARGET with status kExitTargetNotWritten.
Outcome outcomeOf(const std::string& source, const std::string& target,
                  const kelmora_result& result) {
    const std::string sourceName = nameOf(source, "standard input");
    switch (result.code) {
    case KELMORA_CONVERTED:
        return {};
    case KELMORA_CONVERTED_DAMAGED:
        return {kExitDamaged,
                sourceName + ": damaged, converted as decoded: " + std::string(result.reason)};
    case KELMORA_SOURCE_UNREADABLE:
        return {kExitSourceUnreadable, sourceName + ": " + sourceRefusal(result)};
    default:
        return {kExitTargetNotWritten, failureLine(nameOf(target, "standard output"), result)};
    }
}

std::optional<std::uint64_t> sizeOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

} // namespace

// The context must point at a std::string naming the source, as convertOpened arranges. Only
// KELMORA_MESSAGE_DAMAGE messages are marked as warnings; every other kind is printed plainly.
void sayWhatTheLibrarySays(int kind, const char* text, void* context) {
    const auto& name = *static_cast<const std::string*>(context);
    // One call a line, so that lines from several conversions at once do not mix.
    const std::string line = "kelmora-convert: " + name +
                             (kind == KELMORA_MESSAGE_DAMAGE ? ": warning: " : ": ") + text + "\n";
    std::fputs(line.c_str(), stderr);
}

Outcome convertOpened(const std::string& source, int sourceFd, const std::string& target,
                      const kelmora_options& given) {
    // The size is taken from the open descriptor with fstat, so it reports what was opened rather
    // than what the path names now. It is left empty when fstat fails.
    const std::optional<std::uint64_t> inputBytes = sizeOf(sourceFd);
    const bool toStandardOutput = target == "-";
    // What the library says of this source, with its name.
    const std::string name = nameOf(source, "standard input");
    // The caller's options are copied so that each conversion can carry its own context.
    // message_context points at the local `name`, so the callback is only valid until this call
    // returns.
    kelmora_options conversion = given;
    if (conversion.on_message != nullptr) {
        conversion.message_context = const_cast<std::string*>(&name);
    }
    // With a TARGET of "-" no path is passed, and the descriptor STDOUT_FILENO is handed over for
    // the JPEG.
    Outcome outcome =
        outcomeOf(source, target,
                  kelmora_convert_descriptor(sourceFd, toStandardOutput ? nullptr : target.c_str(),
                                             STDOUT_FILENO, &conversion));
    outcome.inputBytes = inputBytes;
    // The JPEG's size is measured only after a conversion that wrote something, and only for a
    // file. Standard output has nothing to stat, and a failed stat simply leaves outputBytes
    // empty.
    struct stat written {};
    if ((outcome.status == kExitConverted || outcome.status == kExitDamaged) && !toStandardOutput &&
        ::stat(target.c_str(), &written) == 0) {
        outcome.outputBytes = static_cast<std::uint64_t>(written.st_size);
    }
    return outcome;
}

} // namespace kelmora::cli
