// The readers, in the order in which they are tried.
#pragma once

#include "convert/row_source.h"

namespace kelmora::convert {

Accepted acceptJpeg(SourceFile& source);
Accepted acceptBmp(SourceFile& source);
Accepted acceptTiff(SourceFile& source);
Accepted acceptPng(SourceFile& source);
Accepted acceptPcx(SourceFile& source);
Accepted acceptPhotoCd(SourceFile& source);

inline constexpr Accept kReaders[] = {&acceptJpeg, &acceptBmp, &acceptTiff,
                                      &acceptPng,  &acceptPcx, &acceptPhotoCd};

// The answer of the first reader that knows the file's format; when none does, that.
Accepted acceptSource(SourceFile& source);

} // namespace kelmora::convert
