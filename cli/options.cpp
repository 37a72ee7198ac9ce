// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include "capi/option_table.h"
#include "cli/convert_one.h"
#include "cli/file_list.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <getopt.h>
#include <string_view>

namespace kelmora::cli {
namespace {

namespace capi = kelmora::capi;

// The command line's own long options answer with values outside the characters: given a value
// anyway (--quiet=1), getopt reports that value in optopt, and it must not pass for the unknown
// short option of the same letter. The conversion options answer with kConversionOption plus
// their place in the table.
constexpr int kHelp = 256;
constexpr int kVersion = 257;
constexpr int kInPlace = 258;
constexpr int kFilesFrom = 259;
constexpr int kNull = 260;
constexpr int kKeepFolders = 261;
constexpr int kBase = 262;
constexpr int kSkipExisting = 263;
constexpr int kQuiet = 264;
constexpr int kLog = 265;
constexpr int kNoSandbox = 266;
constexpr int kVerbose = 267;
// Conversion option i answers kConversionOption + i. That puts it above every own long option's
// value, 256-267, so the two ranges never overlap.
constexpr int kConversionOption = 512;

// --output-dir and --jobs answer 'd' and 'j', the same as their letters, so the switch below takes
// both spellings in one case.
constexpr option kOwnOptions[] = {
    {"output-dir", required_argument, nullptr, 'd'},
    {"jobs", required_argument, nullptr, 'j'},
    {"in-place", no_argument, nullptr, kInPlace},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, kNull},
    {"keep-folders", no_argument, nullptr, kKeepFolders},
    {"base", required_argument, nullptr, kBase},
    {"skip-existing", no_argument, nullptr, kSkipExisting},
    {"quiet", no_argument, nullptr, kQuiet},
    {"log", required_argument, nullptr, kLog},
    {"no-sandbox", no_argument, nullptr, kNoSandbox},
    {"verbose", no_argument, nullptr, kVerbose},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
};
// The letters d and j take a value; h, V, 0 and v take none.
constexpr std::string_view kOwnShortOptions = "d:j:hV0v";

// Set and Clear are flags; every other kind takes a value.
bool takesValue(const capi::ConversionOption& conversion) {
    return conversion.kind != capi::OptionKind::Set && conversion.kind != capi::OptionKind::Clear;
}

// The conversion options' entries, then the command line's own, then the end.
const std::vector<option>& longOptions() {
    // The table is built once, on the first call, and kept static so that the pointer getopt_long
    // is given stays valid. getopt_long needs the all-zero entry at the end.
    static const std::vector<option> options = [] {
        std::vector<option> all;
        const auto conversions = capi::conversionOptions();
        for (std::size_t i = 0; i < conversions.size(); ++i) {
            all.push_back({conversions[i].name,
                           takesValue(conversions[i]) ? required_argument : no_argument, nullptr,
                           kConversionOption + static_cast<int>(i)});
        }
        all.insert(all.end(), std::begin(kOwnOptions), std::end(kOwnOptions));
        all.push_back({nullptr, 0, nullptr, 0});
        return all;
    }();
    return options;
}

// The leading colon makes a missing value ':' rather than '?', and getopt prints nothing itself.
const std::string& shortOptions() {
    // The string is ':' first, then each conversion letter (followed by ':' when it takes a
    // value), then the own letters. For example, a conversion letter x that takes a value adds
    // "x:" before "d:j:hV0v".
    static const std::string letters = [] {
        std::string all = ":";
        for (const capi::ConversionOption& conversion : capi::conversionOptions()) {
            if (conversion.shortName != 0) {
                all += conversion.shortName;
                all += takesValue(conversion) ? ":" : "";
            }
        }
        return all + std::string(kOwnShortOptions);
    }();
    return letters;
}

// The conversion option that getopt's answer is, by its long name or its letter, or nullptr.
const capi::ConversionOption* conversionOf(int answer) {
    // An answer from a long name is the table index plus kConversionOption. A letter is found by
    // searching, where options with no letter compare as -1, which no getopt answer handled here
    // equals.
    const auto conversions = capi::conversionOptions();
    if (answer >= kConversionOption &&
        answer < kConversionOption + static_cast<int>(conversions.size())) {
        return &conversions[static_cast<std::size_t>(answer - kConversionOption)];
    }
    const auto letter = std::ranges::find(conversions, answer, [](const auto& conversion) {
        return conversion.shortName == 0 ? -1 : static_cast<int>(conversion.shortName);
    });
    return letter == conversions.end() ? nullptr : &*letter;
}

// Reads the option's value into `value`; false, with the error said, when it is not a whole
// number in the range.
bool readNumber(int& value, int lowest, int highest, const char* what, std::string& error) {
    // This reads the global optarg, so it is only meaningful right after getopt has returned an
    // option that takes a value.
    const char* end = optarg + std::strlen(optarg);
    int read = 0;
    const auto [stop, failure] = std::from_chars(optarg, end, read);
    // The check rejects a trailing "4x" (stop != end), overflow (failure), an empty value and
    // anything out of range. For example, "-j 0" fails the lowest bound of 1 and gives "..., not
    // '0'".
    if (failure != std::errc{} || stop != end || stop == optarg || read < lowest ||
        read > highest) {
        error = std::string(what) + ", not '" + optarg + "'";
        return false;
    }
    value = read;
    return true;
}

// optopt: 0 for an unknown long option (the word is argv[optind - 1]), a long option's value
// for one given a value it takes none, else the unknown short option's letter.
std::string unknownOption(const char* word) {
    // For example, "--frob" gives "unknown option '--frob'".
    if (optopt == 0) {
        return std::string("unknown option '") + word + "'";
    }
    // For example, "--quiet=1" leaves optopt at kQuiet (264), which matches the entry for quiet
    // and gives "option '--quiet' takes no value".
    for (const option& known : longOptions()) {
        if (known.name != nullptr && known.val == optopt) {
            return std::string("option '--") + known.name + "' takes no value";
        }
    }
    // Here optopt is an unknown short letter, for example 'x' from "-x".
    return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
}

// What is wrong with the operands, or nothing.
std::string operandError(const Options& options) {
    const std::vector<std::string>& operands = options.operands;
    // Empty names are refused before anything else is checked, whether or not -d is given.
    if (std::ranges::any_of(operands, [](const std::string& name) { return name.empty(); })) {
        return "a file name cannot be empty";
    }
    if (options.log && options.log->empty()) {
        return "the log's name cannot be empty";
    }
    // With -d there must be at least one SOURCE and none may be "-". --base is allowed only with
    // --keep-folders, and must not be empty.
    if (options.outputDir) {
        if (options.outputDir->empty()) {
            return "the output folder cannot be empty";
        }
        if (operands.empty()) {
            return "no SOURCE given";
        }
        if (std::ranges::find(operands, "-") != operands.end()) {
            return "standard input has no name to give its JPEG in the output folder";
        }
        if (options.base && !options.keepFolders) {
            return "--base is for --keep-folders";
        }
        if (options.base && options.base->empty()) {
            return "the base folder cannot be empty";
        }
        return {};
    }
    // Without -d the command takes exactly two operands, SOURCE then TARGET, and no folder
    // options.
    if (options.keepFolders || options.base) {
        return "--keep-folders needs --output-dir";
    }
    if (operands.size() > 2) {
        return "several sources need --output-dir";
    }
    if (operands.size() < 2) {
        return "SOURCE and TARGET are needed";
    }
    return {};
}

} // namespace

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine line;
    Options& options = line.options;
    // Setting opterr to 0 keeps getopt silent; every error is worded here instead.
    opterr = 0;
    for (int option = 0; (option = getopt_long(argc, argv, shortOptions().c_str(),
                                               longOptions().data(), nullptr)) != -1;) {
        switch (option) {
        case 'j':
            // --jobs accepts 1 up to INT_MAX; a value outside that stops parsing with the error
            // set.
            if (!readNumber(options.jobs, 1, INT_MAX,
                            "the number of jobs must be a whole number of at least 1",
                            line.error)) {
                return line;
            }
            break;
        case 'd':
            options.outputDir = optarg;
            break;
        case kInPlace:
            options.inPlace = true;
            break;
        case kFilesFrom:
            // --files-from may be repeated; the lists are read after parsing, in the order they
            // were given.
            options.filesFrom.emplace_back(optarg);
            break;
        case '0':
        case kNull:
            options.nullSeparated = true;
            break;
        case kKeepFolders:
            options.keepFolders = true;
            break;
        case kBase:
            options.base = optarg;
            break;
        case kSkipExisting:
            options.skipExisting = true;
            break;
        case kQuiet:
            options.quiet = true;
            break;
        case kLog:
            options.log = optarg;
            break;
        case kNoSandbox:
            options.noSandbox = true;
            break;
        case 'v':
        case kVerbose:
            options.verbose = true;
            break;
        case 'h':
        case kHelp:
            // Help and version return at once, so the words after them are never parsed, even
            // invalid ones.
            line.request = Request::Help;
            return line;
        case 'V':
        case kVersion:
            line.request = Request::Version;
            return line;
        case ':':
            // getopt returns ':' for a missing value because of the leading colon in shortOptions;
            // argv[optind - 1] is the word that lacked it.
            line.error = std::string("option '") + argv[optind - 1] + "' needs a value";
            return line;
        default:
            // Flags have no optarg and are passed an empty value. readValue writes into
            // options.conversion and returns the error text, which is empty on success.
            if (const capi::ConversionOption* conversion = conversionOf(option)) {
                line.error = capi::readValue(*conversion, optarg == nullptr ? "" : optarg,
                                             options.conversion);
                if (!line.error.empty()) {
                    return line;
                }
                break;
            }
            line.error = unknownOption(argv[optind - 1]);
            return line;
        }
    }
    // glibc's getopt_long moves operands behind the options (unless POSIXLY_CORRECT is set), so
    // operands given between options are gathered here too.
    options.operands.assign(argv + optind, argv + argc);
    if (options.verbose) {
        // With --verbose the callback is installed here; convertOpened then points its context at
        // each source's name.
        options.conversion.on_message = &sayWhatTheLibrarySays;
    }
    if (!options.filesFrom.empty()) {
        if (!options.outputDir) {
            line.error = "--files-from needs --output-dir";
            return line;
        }
        if (std::ranges::any_of(options.filesFrom,
                                [](const std::string& list) { return list.empty(); })) {
            line.error = "the file list's name cannot be empty";
            return line;
        }
        // Standard input can be read only once, so a second "-" list would come back empty.
        if (std::ranges::count(options.filesFrom, "-") > 1) {
            line.error = "standard input can be read as one file list only";
            return line;
        }
        for (const std::string& listed : options.filesFrom) {
            // With -0 the names end in NUL, as find -print0 writes them.
            FileList list = readFileList(listed, options.nullSeparated ? '\0' : '\n');
            if (!list.error.empty()) {
                line.error = list.error;
                return line;
            }
            options.operands.insert(options.operands.end(),
                                    std::make_move_iterator(list.names.begin()),
                                    std::make_move_iterator(list.names.end()));
        }
    } else if (options.nullSeparated) {
        line.error = "-0 is for a --files-from list";
        return line;
    }
    // The operands are checked only after the lists have been appended, so a run whose SOURCEs
    // come only from lists still passes "no SOURCE given".
    line.error = operandError(options);
    return line;
}

namespace {

constexpr std::string_view kAbout =
    "Usage: kelmora-convert [OPTION]... SOURCE TARGET\n"
    "  or:  kelmora-convert [OPTION]... -d DIR SOURCE...\n"
    "\n"
    "Converts SOURCE into the JPEG file TARGET, or each SOURCE into DIR/NAME.jpg. A SOURCE is\n"
    "told by its content: JPEG, BMP, TIFF, PNG, PCX, Photo CD, WebP, GIF, HEIF/HEIC, AVIF,\n"
    "JPEG XL, PPM, PGM, PBM, Targa, ICO or CUR (of an animation, the first frame; of an icon,\n"
    "the largest entry). A SOURCE of - is standard input, a TARGET of - is standard output. The\n"
    "defaults are those of Kelmora's own save: colour, optimized Huffman tables, no smoothing. A\n"
    "failed conversion keeps an existing TARGET (see the manual for a TARGET written in place).\n"
    "A picture may be at most 65,535 pixels a side and 268,435,456 in all, and a JPEG at most\n"
    "65,500 a side (after --max-size); a larger one is refused.\n"
    "\n";

// The command line's own options, after the conversion options.
constexpr std::string_view kOwnHelp =
    "  -d, --output-dir=DIR    convert every SOURCE into DIR/NAME.jpg, making DIR (and its\n"
    "                          parents) when it is missing\n"
    "      --in-place          with -d, let a target that is one of the SOURCEs be replaced\n"
    "      --files-from=FILE   with -d, also convert the SOURCEs listed in FILE (- for standard\n"
    "                          input), one a line\n"
    "  -0, --null              the names in the --files-from list end with NUL, not a newline\n"
    "                          (as find -print0 writes them)\n"
    "      --keep-folders      with -d, keep each SOURCE's folders below the current folder\n"
    "                          (or --base) under DIR; a SOURCE outside it is refused\n"
    "      --base=DIR          the folder whose subfolders --keep-folders keeps\n"
    "      --skip-existing     leave a TARGET newer than its SOURCE alone (counted as skipped),\n"
    "                          so that a batch run again resumes where it stopped\n"
    "      --log=FILE          add one JSON line per SOURCE to FILE as each finishes\n"
    "      --quiet             with -d, no progress line and no summary; failures are still said\n"
    "  -v, --verbose           also say how the conversions are confined, and what of a\n"
    "                          SOURCE is left out\n"
    "      --no-sandbox        convert unconfined, for debugging: a flaw in a decoder could then\n"
    "                          reach every file, program and connection this user can\n"
    "  -j, --jobs=N            convert N files at once (default: one per processor this\n"
    "                          process may use, within its cgroup's CPU quota)\n"
    "  -h, --help              show this text\n"
    "  -V, --version           show the version\n"
    "      --                  end the options\n"
    "\n";

constexpr std::string_view kAfterOptions =
    "Exit status: 0 converted; 1 a SOURCE does not exist; 2 a SOURCE is damaged (a JPEG cut\n"
    "short, say) and was converted as far as it could be decoded; 3 a SOURCE could not be read\n"
    "or is not a picture; 4 a TARGET could not be written; 7 invalid arguments. With several\n"
    "sources, the highest of theirs, damage below every failure; each failure and each damaged\n"
    "SOURCE is one line on standard error. A run with\n"
    "-d ends with a summary line, and on a terminal shows its progress.\n"
    "\n"
    "Once its files are open, and before it decodes a picture, the converter confines itself:\n"
    "it can then write only new files into the folders of its TARGETs, and can open no other\n"
    "file, network connection or program (Landlock and seccomp, where the kernel offers them).\n";

// Where an option's words start, and the widest a line of them may be, as the lines above.
constexpr std::size_t kWordsColumn = 26;
constexpr std::size_t kLineWidth = 91;

// `option` and its words from kWordsColumn on, wrapped to kLineWidth. A word in brackets stays
// on the line of the word before it, so that "1x1 (4:4:4)" is never parted.
std::string helpLines(std::string option, std::string_view words) {
    std::vector<std::string> units;
    // Words are split on single spaces. `start <= size` lets the last word, which has no space
    // after it, be taken, and a double space yields an empty word that is skipped.
    for (std::size_t start = 0; start <= words.size();) {
        const std::size_t space = std::min(words.find(' ', start), words.size());
        const std::string_view word = words.substr(start, space - start);
        if (word.starts_with('(') && !units.empty()) {
            units.back().append(" ").append(word);
        } else if (!word.empty()) {
            units.emplace_back(word);
        }
        start = space + 1;
    }
    std::string text = std::move(option);
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The first unit always opens a line. A later unit starts a new line when the current
        // line, plus one space, plus the unit would pass kLineWidth.
        if (i == 0 || text.size() - lineStart + 1 + units[i].size() > kLineWidth) {
            if (i > 0) {
                text += '\n';
                lineStart = text.size();
            }
            const std::size_t used = text.size() - lineStart;
            // The words are padded to column 26. An option already at or past that column gets
            // just one space, so an option 30 characters long has its words start at column 31.
            text.append(used < kWordsColumn ? kWordsColumn - used : 1, ' ');
        } else {
            text += ' ';
        }
        text += units[i];
    }
    return text + '\n';
}

std::string helpLinesOf(const capi::ConversionOption& conversion) {
    std::string option = "  ";
    // "-x, " (four characters) or four spaces, so that every long name starts at column 6.
    option += conversion.shortName != 0 ? std::string{'-', conversion.shortName, ','} + " "
                                        : std::string(4, ' ');
    option += std::string("--") + conversion.name;
    if (takesValue(conversion)) {
        option += std::string("=") + conversion.valueName;
    }
    return helpLines(std::move(option), capi::describe(conversion));
}

} // namespace

std::string usage() {
    std::string text(kAbout);
    for (const capi::ConversionOption& conversion : capi::conversionOptions()) {
        text += helpLinesOf(conversion);
    }
    // The text comes in this order: the description, each conversion option, the command line's
    // own options, then the exit status and confinement.
    return text.append(kOwnHelp).append(kAfterOptions);
}

} // namespace kelmora::cli
