// SPDX-License-Identifier: MIT
// The conversion options, once: each one's names, the fields of kelmora_options it sets, its
// range or choices, its default and its help. The C API takes its defaults and its checks from
// here, the command line its getopt entries, its reading and its help; the Python module, the
// manual page and the README are held to it by tests. Linked into the library and into
// kelmora-convert, never exported: the library's only symbols are the C API's.
#pragma once

#include "capi/kelmora_convert.h"

#include <span>
#include <string>
#include <string_view>

namespace kelmora::capi {

// How an option's value is written, and what it does to its fields.
enum class OptionKind {
    Set,    // a switch that turns its field on; the field is off by default
    Clear,  // a switch that turns its field off; the field is on by default
    Number, // a whole number from `lowest` to `highest`
    Choice, // one of `choices` by name, each a pair of values for `field` and `second`
    Colour, // #rrggbb or one of `choices` into `colour`; `field` says that one was given
    Box,    // WxH into `field` and `second`, both at least `lowest`; both 0 for none
};

// A value of a Choice or a Colour, by its name: a sampling such as 2x1 or a colour such as white.
struct OptionChoice {
    const char* name = "";
    int first = 0;
    int second = 0;
    // Said after the name in the help, such as 4:2:2; may be empty.
    const char* note = "";
};

struct ConversionOption {
    // The command line's long name, without the dashes.
    const char* name = "";
    // The command line's short letter, or 0.
    char shortName = 0;
    // The Python keyword of the same meaning, whose value is the field's; nullptr where Python
    // has none.
    const char* keyword = nullptr;
    OptionKind kind = OptionKind::Set;
    int kelmora_options::*field = nullptr;
    int kelmora_options::*second = nullptr;
    unsigned kelmora_options::*colour = nullptr;
    // What the messages call the value: "the quality must be ...".
    const char* noun = "";
    // The value's name in the help, such as N or WxH; empty for a switch.
    const char* valueName = "";
    int lowest = 0;
    int highest = 0;
    std::span<const OptionChoice> choices = {};
    // The default of a Number, and of a Choice (with `secondByDefault`); a switch's default is
    // the opposite of what it sets, and a Colour or a Box is by default not given.
    int byDefault = 0;
    int secondByDefault = 0;
    // The help's words; the range, the choices and the default are added to them (describe).
    const char* help = "";
};

// Every conversion option, in the order the help shows them.
std::span<const ConversionOption> conversionOptions();

// The table's defaults into their fields; the other fields are left as they are.
void setDefaults(kelmora_options& options);

// Why the fields hold a value out of an option's range or choices, as the C API answers it (a
// text that lasts as long as the program), or nullptr.
const char* refusalOf(const kelmora_options& options);

// The option's value as the command line gives it, into its fields; the reason, with the value,
// where it is not one the option takes. A switch takes no value.
std::string readValue(const ConversionOption& option, std::string_view value,
                      kelmora_options& options);

// The values an option takes, and its default, as every text that describes the option says
// them: "1 to 100 (default 75)", "2x2 (4:2:0, the default), 2x1 (4:2:2) or 1x1 (4:4:4)",
// "#rrggbb, white or black"; empty for a switch and a box.
std::string valuesOf(const ConversionOption& option);

// The help's words with valuesOf.
std::string describe(const ConversionOption& option);

} // namespace kelmora::capi
