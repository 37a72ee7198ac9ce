// SPDX-License-Identifier: MIT
// The run time's public operations: the only way the program's own code reaches windows,
// controls, files and storage. Values cross this boundary in their fixed byte layouts.
#pragma once

#include "convert/convert_image_file.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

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

// A new block of `size` bytes (1 to 2^31-1), its layout written and its bytes, from
// kBlockHeaderSize on, left for the caller to fill; the heap's failure is fatal as above.
std::uint8_t* AllocateBlock(std::size_t size);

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

// A property value as it crosses the boundary: a 32-bit word (numbers, colours, choices,
// truth values), a Text or a ByteBlock. Returned Text and ByteBlock values belong to the caller.
using PropertyValue = std::variant<std::int32_t, Text, ByteBlock>;

// Property numbers. 0 to 7 are common to every kind; from kFirstKindProperty on, the kind's own.
namespace property {
inline constexpr int Left = 0;
inline constexpr int Top = 1;
inline constexpr int Width = 2;
inline constexpr int Height = 3;
inline constexpr int Tag = 4;
inline constexpr int Visible = 5;
inline constexpr int Disabled = 6;
inline constexpr int MousePointer = 7;
} // namespace property

inline constexpr int kFirstKindProperty = 8;

namespace form {
inline constexpr int Caption = 8;
inline constexpr int BorderStyle = 9;
inline constexpr int BackgroundColor = 10;
inline constexpr int BackgroundPicture = 11;
inline constexpr int PictureLayout = 12;
inline constexpr int BackgroundMusic = 13;
inline constexpr int MusicRepetition = 14;
inline constexpr int ControlBox = 15;
inline constexpr int MaximizeButton = 16;
inline constexpr int MinimizeButton = 17;
inline constexpr int StartPosition = 18;
inline constexpr int Movable = 19;
inline constexpr int Icon = 20;
inline constexpr int EnterMovesFocus = 21;
inline constexpr int EscCloses = 22;
inline constexpr int F1OpensHelp = 23;
inline constexpr int HelpFile = 24;
inline constexpr int HelpContext = 25;
inline constexpr int ShowInTaskbar = 26;
inline constexpr int DragByClientArea = 27;
inline constexpr int Shape = 28;
inline constexpr int AlwaysOnTop = 29;
inline constexpr int KeepCaptionActive = 30;
inline constexpr int WindowClassName = 31;
} // namespace form

namespace groupBox {
inline constexpr int Caption = 8;
inline constexpr int CaptionAlignment = 9;
inline constexpr int CaptionColor = 10;
inline constexpr int BackgroundColor = 11;
inline constexpr int Font = 12;
} // namespace groupBox

namespace button {
inline constexpr int Picture = 8;
inline constexpr int ButtonKind = 9;
inline constexpr int Caption = 10;
inline constexpr int HorizontalAlignment = 11;
inline constexpr int VerticalAlignment = 12;
inline constexpr int Font = 13;
} // namespace button

namespace canvas {
inline constexpr int Border = 8;
inline constexpr int BackgroundColor = 9;
inline constexpr int BackgroundPicture = 10;
inline constexpr int PictureMode = 11;
inline constexpr int AutoRedraw = 12;
inline constexpr int MappingMode = 13;
inline constexpr int PenType = 14;
inline constexpr int DrawMode = 15;
inline constexpr int PenWidth = 16;
inline constexpr int PenColor = 17;
inline constexpr int BrushType = 18;
inline constexpr int BrushColor = 19;
inline constexpr int TextColor = 20;
inline constexpr int TextBackgroundColor = 21;
inline constexpr int Font = 22;
inline constexpr int DrawingWidth = 23;
inline constexpr int DrawingHeight = 24;
} // namespace canvas

namespace pictureBox {
inline constexpr int Border = 8;
inline constexpr int BackgroundColor = 9;
inline constexpr int Picture = 10;
} // namespace pictureBox

namespace dialog {
inline constexpr int DialogKind = 8;
inline constexpr int Title = 9;
inline constexpr int FileName = 10;
inline constexpr int Filter = 11;
inline constexpr int FilterIndex = 12;
inline constexpr int InitialDirectory = 13;
inline constexpr int DefaultExtension = 14;
inline constexpr int CreatePrompt = 15;
inline constexpr int FileMustExist = 16;
inline constexpr int OverwritePrompt = 17;
inline constexpr int PathMustExist = 18;
inline constexpr int NoChangeDirectory = 19;
inline constexpr int Color = 20;
inline constexpr int FontBold = 21;
inline constexpr int FontItalic = 22;
inline constexpr int FontStrikeOut = 23;
inline constexpr int FontUnderline = 24;
inline constexpr int FontName = 25;
inline constexpr int FontSize = 26;
inline constexpr int HelpFile = 27;
inline constexpr int HelpCommand = 28;
inline constexpr int HelpContext = 29;
} // namespace dialog

// The member index that addresses a whole value.
inline constexpr int kWholeValue = -1;

// Reads a property of a control of a loaded window (control identity = window identity for
// the window's own properties).
PropertyValue ReadProperty(WindowId window, ControlId control, int property, int member);
// Writes a property; copies what it keeps. Left and Top are clamped to -32627..32627, width and
// height to 0..32627. The second word serves eight-byte values only.
void WriteProperty(WindowId window, ControlId control, int property, int member,
                   PropertyValue value, std::uint32_t secondWord);

// Shows the open or save dialog that a common-dialog control describes. True when the user
// confirmed a choice: FileName is then its full path and, unless NoChangeDirectory is set, its
// folder is the current directory. Cancel leaves FileName as it was.
bool ShowFileDialog(WindowId window, ControlId control);

// The whole content of a file, or the empty value (empty name, missing, empty, a folder,
// unreadable, held by a writer, or more than 2^31-1 bytes).
ByteBlock ReadWholeFile(Text name);
// Writes the blocks back to back as the whole content of the file. The old content is replaced
// only when every byte is written; on failure it is left as it was. False for an empty name, a
// folder, a read-only file or a file in use.
bool WriteWholeFile(Text name, std::span<const ByteBlock> blocks);
bool WriteWholeFile(Text name, std::initializer_list<ByteBlock> blocks);

// A control's native window, as a nonzero number that is never reused in a run.
using WindowHandle = std::uint32_t;
WindowHandle GetControlWindowHandle(WindowId window, ControlId control);
// A complete 24-bit BMP file image of the window's whole rectangle (handle 0: the primary
// screen), or the empty value for a handle of no live window. Width and height: 0 as captured,
// p > 0 that many pixels, -p p percent (at least 10); a size of 0 or less gives the empty value.
ByteBlock CaptureWindowImage(WindowHandle handle, int width = 0, int height = 0);

// Switches the custom-drawn control look on with colour scheme 1, 2 or 3 (result 1), replacing a
// look already on; any other value switches it off and gives nonzero when a look was removed.
int EnableVisualStyle(int scheme);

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
