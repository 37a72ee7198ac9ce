// SPDX-License-Identifier: MIT
#include "runtime/heap.h"
#include "runtime/runtime.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace kelmora {
namespace {

// Puts a heap in place that records every request and release.
class RecordingHeap : public ::testing::Test {
protected:
    // These are static because allocate and release are handed to heap::replace as plain function
    // pointers, which cannot reach a fixture instance. SetUp empties them for each test.
    static inline std::vector<std::size_t> requests;
    static inline std::vector<void*> releases;

    void SetUp() override {
        requests.clear();
        releases.clear();
        // Whatever heap::replace returns is kept and handed back to it in TearDown, so each test's
        // recording heap is removed again.
        previous_ = heap::replace({&allocate, &release});
    }
    void TearDown() override { heap::replace(previous_); }

private:
    static void* allocate(std::size_t size) {
        requests.push_back(size);
        return std::malloc(size);
    }
    static void release(void* storage) {
        releases.push_back(storage);
        std::free(storage);
    }
    heap::Heap previous_{};
};

TEST_F(RecordingHeap, ThreeByteBlockTakesElevenBytesWithBothCounts) {
    const std::uint8_t bytes[] = {0xAA, 0xBB, 0xCC};
    ByteBlock block = MakeByteBlock(bytes);

    // A single request of eleven bytes: two 32-bit counts, here 1 and 3, stored low byte first,
    // then the three data bytes (4 + 4 + 3 = 11).
    ASSERT_EQ(requests, std::vector<std::size_t>{11});
    const std::uint8_t expected[] = {1, 0, 0, 0, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(std::memcmp(block, expected, sizeof expected), 0);
    EXPECT_EQ(BlockSize(block), 3u);
    EXPECT_EQ(BlockBytes(block).size(), 3u);

    ReleaseValue(block);
    // The pointer released is the block itself, that is the start of its counts, not the start of
    // its data.
    EXPECT_EQ(releases, std::vector<void*>{const_cast<std::uint8_t*>(block)});
}

TEST_F(RecordingHeap, TextIsZeroTerminatedAndEmptyInputGivesTheEmptyValue) {
    Text text = MakeText("你的图片.BMP");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "你的图片.BMP");
    // strlen counts bytes, not characters, so the request is the encoded length of the name plus
    // one for the terminating zero.
    EXPECT_EQ(requests, std::vector<std::size_t>{std::strlen("你的图片.BMP") + 1});
    ReleaseValue(text);

    EXPECT_EQ(MakeText(""), nullptr);
    EXPECT_EQ(MakeByteBlock({}), nullptr);
    // Neither empty input reaches the heap: the only request left is the text's.
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(RecordingHeap, ReleasingEmptyValuesConstantsAndLiteralsTouchesNoStorage) {
    static const char kProgramLiteral[] = "你的图片.jpg";
    // These bytes are laid out like a block with counts 1 and 4, but they live in static storage,
    // so ReleaseValue must not pass them to the heap.
    static const std::uint8_t kConstantBytes[12] = {1, 0, 0, 0, 4};
    const void* notOwned[] = {nullptr,         kEmptyText,           kEmptyBlock,
                              kProgramLiteral, "a literal in place", kConstantBytes};
    for (const void* value : notOwned) {
        ReleaseValue(value);
    }
    EXPECT_TRUE(releases.empty());
    // BlockSize gives 0 both for the empty block constant and for a null pointer.
    EXPECT_EQ(BlockSize(kEmptyBlock), 0u);
    EXPECT_EQ(BlockSize(nullptr), 0u);
}

} // namespace
} // namespace kelmora
