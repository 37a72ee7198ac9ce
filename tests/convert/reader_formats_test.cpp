// SPDX-License-Identifier: MIT
// Every list of formats a user reads names each format the reader table reads: kelmora-convert's
// help, its manual page, the README and the C header. A reader added to the table fails here
// until each of them names it.
#include "cli/options.h"
#include "convert/readers/reader_table.h"

#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace kelmora {
namespace {

std::string fileText(const std::string& relative) {
    std::ifstream file(std::string(KELMORA_SOURCE_DIR) + "/" + relative);
    EXPECT_TRUE(file.is_open()) << relative;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The text from `first` up to `last`, both excluded; empty, and a failure, where either is
// missing, so that a list moved elsewhere is noticed.
std::string between(const std::string& text, std::string_view first, std::string_view last) {
    const std::size_t start = text.find(first);
    const std::size_t end = start == std::string::npos ? start : text.find(last, start);
    EXPECT_NE(end, std::string::npos) << first << " ... " << last;
    if (end == std::string::npos) {
        return {};
    }
    return text.substr(start + first.size(), end - start - first.size());
}

// Lines joined by single spaces, so that a name broken over two lines still reads as one; roff's
// escaped dashes as dashes.
std::string collapsed(const std::string& text) {
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\-") == 0) {
            joined += '-';
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
            if (!joined.empty() && joined.back() != ' ') {
                joined += ' ';
            }
        } else {
            joined += text[i];
        }
    }
    return joined;
}

std::set<std::string> formatsOf(std::span<const convert::Reader> readers) {
    std::set<std::string> formats;
    for (const convert::Reader& reader : readers) {
        EXPECT_STRNE(reader.format, "") << reader.name;
        formats.insert(reader.format);
    }
    return formats;
}

struct FormatList {
    const char* where;
    std::string text;
};

TEST(ReaderFormats, EveryListAUserReadsNamesEachFormatTheCommandLineReads) {
    const std::string manual = fileText("packaging/kelmora-convert.1.in");
    const FormatList lists[] = {
        {"--help", collapsed(between(cli::usage(), "Converts SOURCE", "\n\n"))},
        {"the manual page", collapsed(between(manual, "\n.SH DESCRIPTION\n", "\n.PP\n"))},
        {"the README", collapsed(between(fileText("README.md"), "It reads, told by their content",
                                         "A file no reader takes"))},
        // Its first comment after the licence line's.
        {"the C header", collapsed(between(fileText("capi/kelmora_convert.h"), "/*\n", "*/"))},
    };
    for (const std::string& format : formatsOf(convert::kCommandLineReaders)) {
        for (const FormatList& list : lists) {
            EXPECT_NE(list.text.find(format), std::string::npos)
                << list.where << " does not name " << format << ": " << list.text;
        }
    }
}

} // namespace
} // namespace kelmora
