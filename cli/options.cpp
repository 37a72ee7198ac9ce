// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include "cli/convert_one.h"
#include "cli/file_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <getopt.h>
#include <string_view>

namespace kelmora::cli {
namespace {

// The long options that take no value answer with values outside the characters: given a value
// anyway (--grayscale=1), getopt reports that value in optopt, and it must not pass for the
// unknown short option of the same letter.
constexpr int kNoOptimize = 256;
constexpr int kGrayscale = 257;
constexpr int kHelp = 258;
constexpr int kVersion = 259;
constexpr int kInPlace = 260;
constexpr int kProgressive = 261;
constexpr int kSample = 262;
constexpr int kStrip = 263;
constexpr int kBackground = 264;
constexpr int kFilesFrom = 265;
constexpr int kNull = 266;
constexpr int kKeepFolders = 267;
constexpr int kBase = 268;
constexpr int kNoClobber = 269;
constexpr int kSkipExisting = 270;
constexpr int kQuiet = 271;
constexpr int kLog = 272;
constexpr int kMaxSize = 273;
constexpr int kNoSandbox = 274;
constexpr int kVerbose = 275;
constexpr int kStrict = 276;

constexpr option kLongOptions[] = {
    {"grayscale", no_argument, nullptr, kGrayscale},
    {"quality", required_argument, nullptr, 'q'},
    {"no-optimize", no_argument, nullptr, kNoOptimize},
    {"smoothing", required_argument, nullptr, 's'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"jobs", required_argument, nullptr, 'j'},
    {"in-place", no_argument, nullptr, kInPlace},
    {"progressive", no_argument, nullptr, kProgressive},
    {"sample", required_argument, nullptr, kSample},
    {"strip", no_argument, nullptr, kStrip},
    {"background", required_argument, nullptr, kBackground},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, kNull},
    {"keep-folders", no_argument, nullptr, kKeepFolders},
    {"base", required_argument, nullptr, kBase},
    {"no-clobber", no_argument, nullptr, kNoClobber},
    {"skip-existing", no_argument, nullptr, kSkipExisting},
    {"quiet", no_argument, nullptr, kQuiet},
    {"log", required_argument, nullptr, kLog},
    {"max-size", required_argument, nullptr, kMaxSize},
    {"no-sandbox", no_argument, nullptr, kNoSandbox},
    {"verbose", no_argument, nullptr, kVerbose},
    {"strict", no_argument, nullptr, kStrict},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading colon makes a missing value ':' rather than '?', and getopt prints nothing itself.
constexpr const char* kShortOptions = ":gq:s:d:j:hV0v";

// Reads the option's value into `value`; false, with the error said, when it is not a whole
// number in the range.
bool readNumber(int& value, int lowest, int highest, const char* what, std::string& error) {
    const char* end = optarg + std::strlen(optarg);
    int read = 0;
    const auto [stop, failure] = std::from_chars(optarg, end, read);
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
    if (optopt == 0) {
        return std::string("unknown option '") + word + "'";
    }
    for (const option& known : kLongOptions) {
        if (known.name != nullptr && known.val == optopt) {
            return std::string("option '--") + known.name + "' takes no value";
        }
    }
    return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
}

// What is wrong with the operands, or nothing.
std::string operandError(const Options& options) {
    const std::vector<std::string>& operands = options.operands;
    if (std::ranges::any_of(operands, [](const std::string& name) { return name.empty(); })) {
        return "a file name cannot be empty";
    }
    if (options.log && options.log->empty()) {
        return "the log's name cannot be empty";
    }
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

// --sample=HxV: the luma's factors, 2x2 (the default), 2x1 or 1x1.
bool readSampling(kelmora_options& settings, std::string& error) {
    const std::string value = optarg;
    if (value != "2x2" && value != "2x1" && value != "1x1") {
        error = "the sampling must be 2x2, 2x1 or 1x1";
        return false;
    }
    settings.sample_h = value[0] - '0';
    settings.sample_v = value[2] - '0';
    return true;
}

// --background=COLOUR: #rrggbb, white or black.
bool readBackground(kelmora_options& conversion, std::string& error) {
    const std::string value = optarg;
    if (value == "white" || value == "black") {
        conversion.has_background = 1;
        conversion.background_rgb = value == "white" ? 0xffffffu : 0u;
        return true;
    }
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (value.size() != 7 || value[0] != '#' || !std::all_of(value.begin() + 1, value.end(), hex)) {
        error = "the background must be #rrggbb, white or black, not '" + value + "'";
        return false;
    }
    conversion.has_background = 1;
    conversion.background_rgb = static_cast<unsigned>(std::stoul(value.substr(1), nullptr, 16));
    return true;
}

// --max-size=WxH: the box a thumbnail fits in.
bool readMaxSize(kelmora_options& conversion, std::string& error) {
    const std::string value = optarg;
    const std::size_t cross = value.find('x');
    const auto side = [](std::string_view text, int& read) {
        const char* end = text.data() + text.size();
        const auto [stop, failure] = std::from_chars(text.data(), end, read);
        return failure == std::errc{} && stop == end && !text.empty() && read >= 1;
    };
    int width = 0;
    int height = 0;
    if (cross == std::string::npos || !side(std::string_view(value).substr(0, cross), width) ||
        !side(std::string_view(value).substr(cross + 1), height)) {
        error = "the size must be WxH, two whole numbers of at least 1, not '" + value + "'";
        return false;
    }
    conversion.max_width = width;
    conversion.max_height = height;
    return true;
}

} // namespace

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine line;
    Options& options = line.options;
    opterr = 0;
    for (int option = 0;
         (option = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
        switch (option) {
        case 'g':
        case kGrayscale:
            options.conversion.grayscale = 1;
            break;
        case kNoOptimize:
            options.conversion.optimize = 0;
            break;
        case 'q':
            if (!readNumber(options.conversion.quality, 1, 100,
                            "the quality must be a whole number from 1 to 100", line.error)) {
                return line;
            }
            break;
        case 's':
            if (!readNumber(options.conversion.smoothing, 0, 100,
                            "the smoothing must be a whole number from 0 to 100", line.error)) {
                return line;
            }
            break;
        case 'j':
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
        case kProgressive:
            options.conversion.progressive = 1;
            break;
        case kSample:
            if (!readSampling(options.conversion, line.error)) {
                return line;
            }
            break;
        case kStrip:
            options.conversion.keep_metadata = 0;
            break;
        case kBackground:
            if (!readBackground(options.conversion, line.error)) {
                return line;
            }
            break;
        case kFilesFrom:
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
        case kNoClobber:
            options.conversion.no_clobber = 1;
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
        case kMaxSize:
            if (!readMaxSize(options.conversion, line.error)) {
                return line;
            }
            break;
        case kNoSandbox:
            options.noSandbox = true;
            break;
        case kStrict:
            options.conversion.strict = 1;
            break;
        case 'v':
        case kVerbose:
            options.verbose = true;
            break;
        case 'h':
        case kHelp:
            line.request = Request::Help;
            return line;
        case 'V':
        case kVersion:
            line.request = Request::Version;
            return line;
        case ':':
            line.error = std::string("option '") + argv[optind - 1] + "' needs a value";
            return line;
        default:
            line.error = unknownOption(argv[optind - 1]);
            return line;
        }
    }
    options.operands.assign(argv + optind, argv + argc);
    if (options.verbose) {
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
        if (std::ranges::count(options.filesFrom, "-") > 1) {
            line.error = "standard input can be read as one file list only";
            return line;
        }
        for (const std::string& listed : options.filesFrom) {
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
    line.error = operandError(options);
    return line;
}

} // namespace kelmora::cli
