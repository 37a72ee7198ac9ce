// SPDX-License-Identifier: MIT
#include "fuzz/canvas_fuzzer.h"

KELMORA_CANVAS_FUZZER(decodeBmp)
