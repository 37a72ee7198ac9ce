// SPDX-License-Identifier: MIT
// The canvas's whole decode of a picture from its bytes: the sniff table picks the decoder.
#include "fuzz/canvas_fuzzer.h"

KELMORA_CANVAS_FUZZER(decodeCanvasPicture)
