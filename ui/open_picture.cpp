// SPDX-License-Identifier: MIT
// "打开图片": the whole content of the chosen file becomes innerCanvas's background picture. A
// cancelled dialog reads the last confirmed file again (or nothing), as the results go unexamined.
#include "ui/main_window.h"

namespace kelmora {

void onOpenPictureClicked() {
    ShowFileDialog(MainWindow, control::openDialog);
    Text name = std::get<Text>(
        ReadProperty(MainWindow, control::openDialog, dialog::FileName, kWholeValue));
    ByteBlock content = ReadWholeFile(name != nullptr ? name : kEmptyText);
    ReleaseValue(name);
    WriteProperty(MainWindow, control::innerCanvas, canvas::BackgroundPicture, kWholeValue, content,
                  0);
    ReleaseValue(content);
}

} // namespace kelmora
