// SPDX-License-Identifier: MIT
#include "fuzz/convert_fuzzer.h"

KELMORA_CONVERT_FUZZER(acceptIcon)
