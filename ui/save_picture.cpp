// SPDX-License-Identifier: MIT
// "保存图片": capture the composition, keep it, write it where the user says, then convert the
// fixed "你的图片.BMP" of the current directory into "你的图片.jpg". Only the dialog's answer is
// examined: a cancelled dialog must not overwrite the file of an earlier save.
#include "ui/bitmap_source_name.h"
#include "ui/main_window.h"
#include "ui/program_globals.h"

namespace kelmora {
namespace {
constexpr Text kJpegName = "你的图片.jpg";
constexpr int kQuality = 75;
} // namespace

void onSavePictureClicked() {
    const WindowHandle handle = GetControlWindowHandle(MainWindow, control::outerCanvas);
    ByteBlock snapshot = CaptureWindowImage(handle);
    ReleaseValue(g_snapshot);
    g_snapshot = snapshot;
    if (!ShowFileDialog(MainWindow, control::saveDialog)) {
        return;
    }
    Text name = std::get<Text>(
        ReadProperty(MainWindow, control::saveDialog, dialog::FileName, kWholeValue));
    WriteWholeFile(name != nullptr ? name : kEmptyText,
                   {g_snapshot != nullptr ? g_snapshot : kEmptyBlock});
    ReleaseValue(name);
    // Converted here, in the program's own process and unconfined: one file a save, the fixed name
    // in the current folder, never pictures in bulk from elsewhere; and the process needs its
    // display, its dialogs and the user's folders for as long as it runs. kelmora-convert, which
    // reads whatever it is given, confines itself before decoding (cli/confinement.h).
    ConvertImageFile(bitmapSourceName(), kJpegName, false, kQuality, true, 0);
}

} // namespace kelmora
