// SPDX-License-Identifier: MIT
// Prints the conversion options' table as JSON, for the tests that hold the Python module to it:
// each option's names, kind, range, choices, the defaults of its fields and its help.
#include "capi/kelmora_convert.h"
#include "capi/option_table.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

namespace capi = kelmora::capi;

std::string quoted(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string_view kindOf(capi::OptionKind kind) {
    switch (kind) {
    case capi::OptionKind::Set:
        return "set";
    case capi::OptionKind::Clear:
        return "clear";
    case capi::OptionKind::Number:
        return "number";
    case capi::OptionKind::Choice:
        return "choice";
    case capi::OptionKind::Colour:
        return "colour";
    case capi::OptionKind::Box:
        return "box";
    }
    return "";
}

} // namespace

int main() {
    kelmora_options defaults;
    kelmora_options_init(&defaults);
    std::string json = "[";
    for (const capi::ConversionOption& option : capi::conversionOptions()) {
        json += json.size() > 1 ? ",\n" : "\n";
        json += "{\"name\": " + quoted(option.name);
        json += ", \"short\": " +
                (option.shortName != 0 ? quoted(std::string(1, option.shortName)) : "null");
        json += ", \"keyword\": " + (option.keyword != nullptr ? quoted(option.keyword) : "null");
        json += ", \"kind\": " + quoted(kindOf(option.kind));
        json += ", \"lowest\": " + std::to_string(option.lowest);
        json += ", \"highest\": " + std::to_string(option.highest);
        json += ", \"choices\": [";
        for (std::size_t i = 0; i < option.choices.size(); ++i) {
            const capi::OptionChoice& choice = option.choices[i];
            json += (i > 0 ? ", " : "") + std::string("{\"name\": ") + quoted(choice.name) +
                    ", \"values\": [" + std::to_string(choice.first) + ", " +
                    std::to_string(choice.second) + "]}";
        }
        // The fields' values after kelmora_options_init: the first, and the second where the
        // option has one (a Colour's second is its colour).
        json += "], \"default\": [" + std::to_string(defaults.*option.field);
        if (option.second != nullptr) {
            json += ", " + std::to_string(defaults.*option.second);
        }
        if (option.colour != nullptr) {
            json += ", " + std::to_string(defaults.*option.colour);
        }
        json += "], \"help\": " + quoted(capi::describe(option)) + "}";
    }
    json += "\n]\n";
    std::fputs(json.c_str(), stdout);
    return std::ferror(stdout) != 0 ? 1 : 0;
}
