// SPDX-License-Identifier: MIT
#include "capi/option_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace kelmora::capi {
namespace {

// The luma's sampling factors, horizontal and vertical, by the chroma subsampling they make.
constexpr OptionChoice kSamplings[] = {
    {.name = "2x2", .first = 2, .second = 2, .note = "4:2:0"},
    {.name = "2x1", .first = 2, .second = 1, .note = "4:2:2"},
    {.name = "1x1", .first = 1, .second = 1, .note = "4:4:4"},
};

// The colours --background takes by name, each as 0xRRGGBB in `first`. readColour tries these
// names before the hex form, and namesOf lists the hex form ahead of them.
constexpr OptionChoice kColours[] = {
    {.name = "white", .first = 0xffffff},
    {.name = "black", .first = 0x000000},
};

// The form of a colour that is not one of the names.
constexpr std::string_view kHexColour = "#rrggbb";

// Every function below is driven by this table. setDefaults, refusalOf, readValue and describe all
// walk it, and refusalOf keeps one refusal text per entry at the same index. A failing struct
// therefore reports the first out-of-range entry in table order. `field`, `second` and `colour`
// are pointers to members of kelmora_options. Choice, Box and Colour entries write two fields at
// once. "strict" has no keyword.
constexpr ConversionOption kOptions[] = {
    {.name = "grayscale",
     .shortName = 'g',
     .keyword = "grayscale",
     .kind = OptionKind::Set,
     .field = &kelmora_options::grayscale,
     .help = "write a one-component JPEG"},
    {.name = "quality",
     .shortName = 'q',
     .keyword = "quality",
     .kind = OptionKind::Number,
     .field = &kelmora_options::quality,
     .noun = "quality",
     .valueName = "N",
     .lowest = 1,
     .highest = 100,
     .byDefault = 75,
     .help = "JPEG quality"},
    {.name = "no-optimize",
     .keyword = "optimize",
     .kind = OptionKind::Clear,
     .field = &kelmora_options::optimize,
     .help = "use the standard Huffman tables"},
    {.name = "smoothing",
     .shortName = 's',
     .keyword = "smoothing",
     .kind = OptionKind::Number,
     .field = &kelmora_options::smoothing,
     .noun = "smoothing",
     .valueName = "N",
     .lowest = 0,
     .highest = 100,
     .byDefault = 0,
     .help = "input smoothing"},
    {.name = "progressive",
     .keyword = "progressive",
     .kind = OptionKind::Set,
     .field = &kelmora_options::progressive,
     .help = "write a progressive JPEG"},
    {.name = "sample",
     .keyword = "sample",
     .kind = OptionKind::Choice,
     .field = &kelmora_options::sample_h,
     .second = &kelmora_options::sample_v,
     .noun = "sampling",
     .valueName = "HxV",
     .choices = kSamplings,
     .byDefault = 2,
     .secondByDefault = 2,
     .help = "chroma subsampling"},
    {.name = "strip",
     .keyword = "keep_metadata",
     .kind = OptionKind::Clear,
     .field = &kelmora_options::keep_metadata,
     .help = "write neither the ICC profile nor the EXIF block of SOURCE"},
    {.name = "background",
     .keyword = "background",
     .kind = OptionKind::Colour,
     .field = &kelmora_options::has_background,
     .colour = &kelmora_options::background_rgb,
     .noun = "background",
     .valueName = "COLOUR",
     .choices = kColours,
     .help = "lay transparent pixels over COLOUR"},
    {.name = "max-size",
     .keyword = "max_size",
     .kind = OptionKind::Box,
     .field = &kelmora_options::max_width,
     .second = &kelmora_options::max_height,
     .noun = "size",
     .valueName = "WxH",
     .lowest = 1,
     .help = "scale the picture down to fit inside W x H (a thumbnail), keeping its shape; a "
             "smaller one keeps its size"},
    {.name = "no-clobber",
     .keyword = "no_clobber",
     .kind = OptionKind::Set,
     .field = &kelmora_options::no_clobber,
     .help = "refuse every TARGET that already exists"},
    // Python's allow_damaged is not this switch: Python refuses a damaged source by default.
    {.name = "strict",
     .kind = OptionKind::Set,
     .field = &kelmora_options::strict,
     .help = "refuse a damaged SOURCE (status 3) instead of converting it as its reader decodes "
             "it (status 2)"},
    {.name = "threads",
     .keyword = "threads",
     .kind = OptionKind::Number,
     .field = &kelmora_options::threads,
     .noun = "number of threads",
     .valueName = "N",
     .lowest = 0,
     .highest = 1024,
     .byDefault = 0,
     .help = "the threads one conversion may keep busy (0: each job's share of the processors)"},
};

// A whole number, all of `text`.
bool wholeNumber(std::string_view text, int& number) {
    const char* end = text.data() + text.size();
    // The whole text must parse: `stop == end` refuses "12a", and a value beyond int gives a
    // non-zero `failure`. A leading '-' parses, so "-5" reaches the caller's range check, while a
    // '+' or a space is refused.
    const auto [stop, failure] = std::from_chars(text.data(), end, number);
    return failure == std::errc{} && stop == end && !text.empty();
}

// "a", "a or b", "a, b or c".
std::string oneOf(std::span<const std::string> alternatives) {
    std::string text;
    // Joins the texts with ", " and puts " or " before the last. For example {"2x2", "2x1", "1x1"}
    // gives "2x2, 2x1 or 1x1", one entry gives itself, and none gives "".
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
        if (i > 0) {
            text += i + 1 == alternatives.size() ? " or " : ", ";
        }
        text += alternatives[i];
    }
    return text;
}

// The accepted spellings, for messages. A Colour option puts "#rrggbb" first, so background gives
// "#rrggbb, white or black". A Choice gives its names, for example "2x2, 2x1 or 1x1".
std::vector<std::string> namesOf(const ConversionOption& option) {
    std::vector<std::string> names;
    if (option.kind == OptionKind::Colour) {
        names.emplace_back(kHexColour);
    }
    for (const OptionChoice& choice : option.choices) {
        names.emplace_back(choice.name);
    }
    return names;
}

std::string the(const ConversionOption& option) {
    return std::string("the ") + option.noun;
}

std::string notValue(std::string_view value) {
    return ", not '" + std::string(value) + "'";
}

// What the C API answers for a value out of the option's range, or "" for an option it takes
// whatever the value.
std::string rangeRefusal(const ConversionOption& option) {
    // Made once per entry by refusalOf. Quality, for example, gives "the quality must be from 1 to
    // 100". Set, Clear and Colour give "", since withinRange takes any value for them.
    switch (option.kind) {
    case OptionKind::Number:
        return the(option) + " must be from " + std::to_string(option.lowest) + " to " +
               std::to_string(option.highest);
    case OptionKind::Choice:
        return the(option) + " must be " + oneOf(namesOf(option));
    case OptionKind::Box:
        return std::string("a maximum ") + option.noun +
               " needs both a width and a height of at least " + std::to_string(option.lowest);
    default:
        return {};
    }
}

// Checks a struct that came through the C API rather than the command line. A Choice needs the
// pair to match one choice exactly: sample_h 2 with sample_v 1 passes, 1 with 2 does not. A Box
// passes at 0x0, meaning no limit, or with both sides at least `lowest`. One zero and one positive
// side is refused.
bool withinRange(const ConversionOption& option, const kelmora_options& options) {
    switch (option.kind) {
    case OptionKind::Number: {
        const int value = options.*option.field;
        return value >= option.lowest && value <= option.highest;
    }
    case OptionKind::Choice:
        return std::ranges::any_of(option.choices, [&](const OptionChoice& choice) {
            return options.*option.field == choice.first && options.*option.second == choice.second;
        });
    case OptionKind::Box: {
        const int width = options.*option.field;
        const int height = options.*option.second;
        return (width == 0 && height == 0) || (width >= option.lowest && height >= option.lowest);
    }
    default:
        return true;
    }
}

// Takes a name exactly as written, or '#' followed by six hex digits in either case. For example
// "#FF8000" stores 0xff8000 and sets the on-switch in `field` to 1. Nothing is written on failure.
bool readColour(const ConversionOption& option, std::string_view value, kelmora_options& options) {
    for (const OptionChoice& choice : option.choices) {
        if (value == choice.name) {
            options.*option.field = 1;
            options.*option.colour = static_cast<unsigned>(choice.first);
            return true;
        }
    }
    // isxdigit needs the char as unsigned char, because a negative value is undefined for it.
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (value.size() != kHexColour.size() || value[0] != '#' ||
        !std::all_of(value.begin() + 1, value.end(), hex)) {
        return false;
    }
    unsigned rgb = 0;
    // The six digits were checked above, so they always parse and fit in unsigned; the result
    // needs no check.
    std::from_chars(value.data() + 1, value.data() + value.size(), rgb, 16);
    options.*option.field = 1;
    options.*option.colour = rgb;
    return true;
}

// Splits at the first 'x'. "640x480" gives 640 and 480. "640x" fails on the empty height, and
// "1x2x3" fails because "2x3" is not a whole number. Either side below `lowest` is refused, so
// "0x0" is not accepted here. Nothing is written on failure.
bool readBox(const ConversionOption& option, std::string_view value, kelmora_options& options) {
    const std::size_t cross = value.find('x');
    int width = 0;
    int height = 0;
    if (cross == std::string_view::npos || !wholeNumber(value.substr(0, cross), width) ||
        !wholeNumber(value.substr(cross + 1), height) || width < option.lowest ||
        height < option.lowest) {
        return false;
    }
    options.*option.field = width;
    options.*option.second = height;
    return true;
}

} // namespace

// The table itself, whose entries live as long as the program.
std::span<const ConversionOption> conversionOptions() {
    return kOptions;
}

// Each entry writes its own fields: a Set switch starts at 0 and a Clear switch at 1, since the
// option turns it off. Colour and Box start at 0, meaning no background and no size limit. Fields
// no entry names, such as size and on_message, are left as they were; kelmora_options_init_size
// zero-initialises them first.
void setDefaults(kelmora_options& options) {
    for (const ConversionOption& option : kOptions) {
        switch (option.kind) {
        case OptionKind::Set:
            options.*option.field = 0;
            break;
        case OptionKind::Clear:
            options.*option.field = 1;
            break;
        case OptionKind::Number:
            options.*option.field = option.byDefault;
            break;
        case OptionKind::Choice:
            options.*option.field = option.byDefault;
            options.*option.second = option.secondByDefault;
            break;
        case OptionKind::Colour:
            options.*option.field = 0;
            options.*option.colour = 0;
            break;
        case OptionKind::Box:
            options.*option.field = 0;
            options.*option.second = 0;
            break;
        }
    }
}

// Returns null when every entry is within range. Otherwise it returns the refusal of the first
// entry out of range.
const char* refusalOf(const kelmora_options& options) {
    // Made once, on first use, so that each text lasts as long as the program.
    static const std::vector<std::string> refusals = [] {
        std::vector<std::string> texts;
        for (const ConversionOption& option : kOptions) {
            texts.push_back(rangeRefusal(option));
        }
        return texts;
    }();
    // `refusals[i]` belongs to `kOptions[i]`, because both were built in the same order.
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        if (!withinRange(kOptions[i], options)) {
            return refusals[i].c_str();
        }
    }
    return nullptr;
}

// Returns "" on success, or a message for the command line. Set and Clear ignore `value`. For
// example quality "150" gives "the quality must be a whole number from 1 to 100, not '150'". Each
// case assigns only after its checks, so a refused value leaves `options` as it was.
std::string readValue(const ConversionOption& option, std::string_view value,
                      kelmora_options& options) {
    switch (option.kind) {
    case OptionKind::Set:
        options.*option.field = 1;
        return {};
    case OptionKind::Clear:
        options.*option.field = 0;
        return {};
    case OptionKind::Number: {
        int number = 0;
        if (!wholeNumber(value, number) || number < option.lowest || number > option.highest) {
            return the(option) + " must be a whole number from " + std::to_string(option.lowest) +
                   " to " + std::to_string(option.highest) + notValue(value);
        }
        options.*option.field = number;
        return {};
    }
    case OptionKind::Choice:
        for (const OptionChoice& choice : option.choices) {
            if (value == choice.name) {
                options.*option.field = choice.first;
                options.*option.second = choice.second;
                return {};
            }
        }
        // The same text the C API gives, for example "the sampling must be 2x2, 2x1 or 1x1".
        return rangeRefusal(option);
    case OptionKind::Colour:
        if (!readColour(option, value, options)) {
            return the(option) + " must be " + oneOf(namesOf(option)) + notValue(value);
        }
        return {};
    case OptionKind::Box:
        if (!readBox(option, value, options)) {
            return the(option) + " must be " + option.valueName +
                   ", two whole numbers of at least " + std::to_string(option.lowest) +
                   notValue(value);
        }
        return {};
    }
    return {};
}

// The values for help. Number gives, for example, "1 to 100 (default 75)". A Choice marks the pair
// equal to its defaults, giving "2x2 (4:2:0, the default), 2x1 (4:2:2) or 1x1 (4:4:4)". Other
// kinds give "".
std::string valuesOf(const ConversionOption& option) {
    switch (option.kind) {
    case OptionKind::Number:
        return std::to_string(option.lowest) + " to " + std::to_string(option.highest) +
               " (default " + std::to_string(option.byDefault) + ")";
    case OptionKind::Choice: {
        std::vector<std::string> shown;
        for (const OptionChoice& choice : option.choices) {
            const bool byDefault =
                choice.first == option.byDefault && choice.second == option.secondByDefault;
            std::string said = choice.note;
            if (byDefault) {
                said += said.empty() ? "the default" : ", the default";
            }
            shown.push_back(said.empty() ? std::string(choice.name)
                                         : std::string(choice.name) + " (" + said + ")");
        }
        return oneOf(shown);
    }
    case OptionKind::Colour:
        return oneOf(namesOf(option));
    default:
        return {};
    }
}

// A help line built from `help` and valuesOf. For example: "JPEG quality, 1 to 100 (default 75)",
// "chroma subsampling: 2x2 (4:2:0, the default), …", and "lay transparent pixels over COLOUR
// (#rrggbb, white or black)". Set, Clear and Box give `help` alone.
std::string describe(const ConversionOption& option) {
    switch (option.kind) {
    case OptionKind::Number:
        return std::string(option.help) + ", " + valuesOf(option);
    case OptionKind::Choice:
        return std::string(option.help) + ": " + valuesOf(option);
    case OptionKind::Colour:
        return std::string(option.help) + " (" + valuesOf(option) + ")";
    default:
        return option.help;
    }
}

} // namespace kelmora::capi
