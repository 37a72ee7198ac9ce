// SPDX-License-Identifier: MIT
#include "imaging/gif_records.h"

namespace kelmora::imaging {

// Each extension is consumed whole and the loop moves on. An image descriptor is read and ends the
// search, while any other record, the trailer among them, gives false.
bool advanceToFirstImage(GifFileType* gif, int* transparentIndex) {
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            return false;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            return DGifGetImageDesc(gif) != GIF_ERROR;
        }
        if (record != EXTENSION_RECORD_TYPE) {
            return false;
        }
        int code = 0;
        GifByteType* extension = nullptr;
        if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR) {
            return false;
        }
        GraphicsControlBlock control{};
        // Each graphic control block overwrites the previous one, so the last one before the image
        // wins.
        if (transparentIndex != nullptr && code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr &&
            DGifExtensionToGCB(extension[0], extension + 1, &control) != GIF_ERROR) {
            *transparentIndex = control.TransparentColor;
        }
        // The extension's remaining sub-blocks must be drained so that the next record type is
        // read at the right place; giflib sets extension to null after the last one.
        while (extension != nullptr) {
            if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR) {
                return false;
            }
        }
    }
}

} // namespace kelmora::imaging
