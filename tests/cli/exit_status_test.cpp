// SPDX-License-Identifier: MIT
// kelmora-convert's exit statuses, made from the C API's result codes, against what the help and
// the manual page say of them.
#include "capi/kelmora_convert.h"
#include "cli/options.h"
#include "cli/status.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace kelmora::cli {
namespace {

// Every result code, with the status the documents give it.
struct CodeAndStatus {
    int code;
    int status;
};

constexpr CodeAndStatus kCodes[] = {
    {KELMORA_CONVERTED, 0},         {KELMORA_CONVERTED_DAMAGED, 2},  {KELMORA_SOURCE_MISSING, 1},
    {KELMORA_SOURCE_UNREADABLE, 3}, {KELMORA_TARGET_NOT_WRITTEN, 4}, {KELMORA_INVALID_ARGUMENTS, 7},
};

std::set<int> documentedStatuses() {
    std::set<int> statuses;
    for (const CodeAndStatus& c : kCodes) {
        statuses.insert(c.status);
    }
    return statuses;
}

TEST(ExitStatus, IsTheCodeNegatedForAFailureAndTheCodeForDamage) {
    for (const CodeAndStatus& c : kCodes) {
        EXPECT_EQ(exitStatusOf(c.code), c.status) << c.code;
    }
    EXPECT_EQ(kExitDamaged, KELMORA_CONVERTED_DAMAGED);
    EXPECT_EQ(kExitSourceMissing, -KELMORA_SOURCE_MISSING);
    EXPECT_EQ(kExitInvalidArguments, -KELMORA_INVALID_ARGUMENTS);
}

// The help's "Exit status:" paragraph names each status once, in order.
TEST(ExitStatus, TheHelpNamesEveryStatus) {
    const std::string help = usage();
    const std::size_t start = help.find("Exit status: ");
    ASSERT_NE(start, std::string::npos);
    const std::string paragraph = help.substr(start, help.find("\n\n", start) - start);
    std::set<int> named;
    const std::regex item(R"((?:: |; )(\d+) )");
    for (std::sregex_iterator i(paragraph.begin(), paragraph.end(), item), end; i != end; ++i) {
        EXPECT_TRUE(named.insert(std::stoi((*i)[1])).second) << (*i)[1];
    }
    EXPECT_EQ(named, documentedStatuses());
}

// The manual page's EXIT STATUS section has one tagged paragraph a status.
TEST(ExitStatus, TheManualPageNamesEveryStatus) {
    std::ifstream page(KELMORA_SOURCE_DIR "/packaging/kelmora-convert.1.in");
    ASSERT_TRUE(page.is_open());
    std::string line;
    bool inSection = false;
    std::set<int> named;
    for (std::string previous; std::getline(page, line); previous = line) {
        if (line.starts_with(".SH")) {
            inSection = line == R"(.SH "EXIT STATUS")";
        } else if (inSection && previous == ".TP" && line.starts_with(".B ")) {
            EXPECT_TRUE(named.insert(std::stoi(line.substr(3))).second) << line;
        }
    }
    EXPECT_EQ(named, documentedStatuses());
}

} // namespace
} // namespace kelmora::cli
