// SPDX-License-Identifier: MIT
// Rows decoded on a thread of their own while the encoder takes them, so that a reader whose
// decoding costs as much as the encoding (zlib, libjpeg) uses the second core. The rows and the
// row at which the source fails are exactly those of the source read on the caller's thread.
#pragma once

#include "convert/readers/row_source.h"

#include <memory>

namespace kelmora::convert {

// Takes the source over. Its thread starts at the first row asked for and has ended by the
// time the returned source is destroyed, whether every row was taken or not. Where no thread can
// be had, the rows are read on the caller's thread.
std::unique_ptr<RowSource> decodeOnThread(std::unique_ptr<RowSource> source);

} // namespace kelmora::convert
