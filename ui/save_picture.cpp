// "保存图片": capture the composition, keep it, write it where the user says, then convert the
// fixed "你的图片.BMP" of the current directory into "你的图片.jpg". No result is examined.
#include "ui/main_window.h"
#include "ui/program_globals.h"

namespace kelmora {

ByteBlock g_snapshot = nullptr;

namespace {
constexpr Text kBitmapName = "你的图片.BMP";
constexpr Text kJpegName = "你的图片.jpg";
constexpr int kQuality = 75;
} // namespace

void onSavePictureClicked() {
    const WindowHandle handle = GetControlWindowHandle(MainWindow, control::outerCanvas);
    ByteBlock snapshot = CaptureWindowImage(handle);
    ReleaseValue(g_snapshot);
    g_snapshot = snapshot;
    ShowFileDialog(MainWindow, control::saveDialog);
    Text name = std::get<Text>(
        ReadProperty(MainWindow, control::saveDialog, dialog::FileName, kWholeValue));
    WriteWholeFile(name != nullptr ? name : kEmptyText,
                   {g_snapshot != nullptr ? g_snapshot : kEmptyBlock});
    ReleaseValue(name);
    ConvertImageFile(kBitmapName, kJpegName, false, kQuality, true, 0);
}

} // namespace kelmora
