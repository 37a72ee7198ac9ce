// SPDX-License-Identifier: MIT
// A source that can be read at two places gives, from any row on, the rows it gives when read
// in order: the encoder's bottom part takes them from the second source. The processors the
// encoder and the batch count on: the affinity, lowered by a cgroup quota.
#include "base/available_cores.h"
#include "convert/readers/reader_table.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temporary_folder.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelmora {
namespace {

using testing::Bytes;
using testing::Rgb;

// Each channel varies with x or y, so no two rows match; the casts wrap past 255, e.g. x 22, y 40
// gives a red of 326, kept as 70.
Rgb pattern(int x, int y) {
    return {static_cast<std::uint8_t>(13 * x + y), static_cast<std::uint8_t>(7 * y),
            static_cast<std::uint8_t>(x * y + 40)};
}

// A 256-entry palette: greys run from 255 down to 0, and colours wrap, e.g. entry 10 gives {114,
// 245, 100}.
std::vector<Rgb> table(bool grey) {
    std::vector<Rgb> entries;
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(255 - i);
        entries.push_back(
            grey ? Rgb{level, level, level}
                 : Rgb{static_cast<std::uint8_t>(i * 37), level, static_cast<std::uint8_t>(i * i)});
    }
    return entries;
}

// A palette index from 0 to 255, e.g. x 22, y 40 gives 230.
int indexPattern(int x, int y) {
    return (5 * x + 3 * y) % 256;
}

// Reads rows `first` to height - 1 into one reused buffer, each push_back storing a copy; for the
// lower source `first` only sets how many rows are read.
std::vector<Bytes> rowsOf(convert::RowSource& source, int first) {
    std::vector<Bytes> rows;
    Bytes row(static_cast<std::size_t>(source.width) * convert::bytesPerPixel(source.form));
    for (int y = first; y < source.height; ++y) {
        EXPECT_TRUE(source.readRow(row)) << "row " << y;
        rows.push_back(row);
    }
    return rows;
}

TEST(RowsFrom, GiveTheRowsReadInOrder) {
    struct Case {
        const char* name;
        std::function<Bytes()> file;
    };
    // A width of 23 is odd, so each 24-bit row of 69 bytes is padded to 72 in the file.
    const Case cases[] = {
        {"24 bits, bottom-up", [] { return testing::bmp24(23, 41, pattern); }},
        {"24 bits, top-down", [] { return testing::bmp24(23, 41, pattern, true); }},
        {"8 bits of colours",
         [] { return testing::bmpIndexed(23, 41, 8, table(false), indexPattern); }},
        {"8 bits of greys",
         [] { return testing::bmpIndexed(23, 41, 8, table(true), indexPattern); }},
        {"32 bits", [] { return testing::bmp32(23, 41, pattern); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        const Bytes bytes = c.file();
        std::FILE* file = std::fopen(folder.put("source.bmp", bytes).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        convert::SourceFile sourceFile{file, bytes.size(), {}};
        convert::Accepted accepted =
            convert::acceptSource(sourceFile, convert::kCommandLineReaders);
        ASSERT_TRUE(accepted);
        std::unique_ptr<convert::RowSource> source = std::move(*accepted);
        // Of 41 rows, the lower source must give rows 16 to 40, 25 of them.
        const int split = 16;
        // Asked for before the first source has read a row; for these BMPs it must not be null.
        std::unique_ptr<convert::RowSource> lower = source->rowsFrom(split);
        ASSERT_NE(lower, nullptr);
        EXPECT_EQ(lower->form, source->form);
        EXPECT_EQ(lower->oneComponent, source->oneComponent);
        const std::vector<Bytes> inOrder = rowsOf(*source, 0);
        const std::vector<Bytes> fromSplit = rowsOf(*lower, split);
        ASSERT_EQ(inOrder.size(), 41u);
        // The lower source's rows must equal the tail of the in-order reading, byte for byte.
        EXPECT_TRUE(std::vector<Bytes>(inOrder.begin() + split, inOrder.end()) == fromSplit);
        // Both sources are released before their file is closed.
        source.reset();
        lower.reset();
        std::fclose(file);
    }
}

// The cpu.max text is quota then period: 150000 over 100000 gives 1.5, raised to 2; a quota above
// the cores is capped at them; "max", empty, malformed or negative text leaves the cores; 0 cores
// still gives 1.
TEST(AvailableCores, AQuotaLowersTheProcessorsAndNothingElseDoes) {
    struct Case {
        int cores;
        const char* cpuMax;
        int expected;
    };
    const Case cases[] = {
        {4, "max 100000\n", 4},
        {4, "200000 100000\n", 2},
        {4, "150000 100000", 2},
        {4, "50000 100000\n", 1},
        {2, "800000 100000\n", 2},
        {1, "max", 1},
        {3, "", 3},
        {3, "garbage here", 3},
        {3, "-5 100000", 3},
        {0, "max 100000", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::coresWithinQuota(c.cores, c.cpuMax), c.expected)
            << c.cores << " cores, cpu.max \"" << c.cpuMax << "\"";
    }
}

TEST(AvailableCores, FollowTheAffinity) {
    // In a child, so that this process keeps its processors.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child pins itself to processor 0 and exits 0 when the count is 1, 1 when it isn't, and 2
    // when pinning failed; _exit skips the exit handlers the child inherited from the test
    // process.
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        const bool pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
        ::_exit(pinned ? (base::availableCores() == 1 ? 0 : 1) : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that crashed gives no exit code and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace kelmora
