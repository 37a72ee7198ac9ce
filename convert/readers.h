// The readers, in the order in which they are tried.
#pragma once

#include "convert/row_source.h"

namespace kelmora::convert {

std::unique_ptr<RowSource> acceptJpeg(SourceFile& source, bool& failed);
std::unique_ptr<RowSource> acceptBmp(SourceFile& source, bool& failed);
std::unique_ptr<RowSource> acceptTiff(SourceFile& source, bool& failed);
std::unique_ptr<RowSource> acceptPng(SourceFile& source, bool& failed);
std::unique_ptr<RowSource> acceptPcx(SourceFile& source, bool& failed);
std::unique_ptr<RowSource> acceptPhotoCd(SourceFile& source, bool& failed);

inline constexpr Accept kReaders[] = {&acceptJpeg, &acceptBmp, &acceptTiff,
                                      &acceptPng,  &acceptPcx, &acceptPhotoCd};

} // namespace kelmora::convert
