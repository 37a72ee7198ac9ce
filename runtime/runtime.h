// The run time's public operations: the only way the program's own code reaches windows,
// controls, files and storage. Values cross this boundary in their fixed byte layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelmora {

// Zero-terminated bytes in the system code page (UTF-8 here). nullptr is the empty text.
using Text = const char*;

// Storage laid out as: u32 dimension count (always 1), u32 byte count N, then N bytes, all
// little-endian. nullptr is the empty block; no operation returns a block with N = 0.
using ByteBlock = const std::uint8_t*;

// Constants for callers that must pass a value but hold the empty one. Never released.
inline constexpr Text kEmptyText = "";
extern const ByteBlock kEmptyBlock;

inline constexpr std::size_t kBlockHeaderSize = 8;

// Byte count of a block; 0 for the empty block.
std::uint32_t BlockSize(ByteBlock block);
// The block's bytes (empty span for the empty block).
std::span<const std::uint8_t> BlockBytes(ByteBlock block);

// New uninitialised storage from the process heap, owned by the caller; raises the fatal
// error "分配 %d 字节内存失败!" when it cannot be had.
void* AllocateValue(std::size_t size);
// Gives back a Text or ByteBlock. Ignores the empty value and the program's constant data.
void ReleaseValue(const void* value);

// Allocated copies; both give the empty value (nullptr) for empty input.
Text MakeText(std::string_view bytes);
ByteBlock MakeByteBlock(std::span<const std::uint8_t> bytes);

// Drops the fractional part (rounds toward zero) whatever the FPU's rounding mode, and leaves
// that mode alone. NaN and values outside the 64-bit range give INT64_MIN, as the hardware does.
std::int64_t TruncateToInt64(double value);

using WindowId = std::uint32_t;
using ControlId = std::uint32_t;
using Routine = void (*)();

// A handler name of the window designs and the routine it stands for.
struct HandlerBinding {
    std::string_view name;
    Routine routine;
};

// What the process entry tells the run time about the program before it starts.
struct ProgramDefinition {
    std::span<const HandlerBinding> handlers;
    // Folder of the window designs (*.json); the compiled-in resources by default.
    std::string_view designFolder = ":/designs";
};

void InitializeRuntime();
void RegisterExitRoutine(Routine routine);
void LoadWindow(WindowId window);
void RunMessageLoop();

// Shows the fatal error box, drops the exit routine and ends the process with status 255.
[[noreturn]] void RaiseFatalError(std::string_view message);

// The process entry: starts the GUI framework (the command line is not read), runs
// programStart, then exit processing. Returns the process's exit code.
int RunProcess(int argc, char** argv, int (*programStart)(), const ProgramDefinition& program);

// As RunProcess, for a caller that has already created the QApplication.
int RunProgram(int (*programStart)(), const ProgramDefinition& program);

} // namespace kelmora
