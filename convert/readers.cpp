#include "convert/readers.h"

namespace kelmora::convert {

Accepted acceptSource(SourceFile& source) {
    for (const Accept accept : kReaders) {
        Accepted accepted = accept(source);
        if (accepted.verdict() != imaging::Verdict::NotThisFormat) {
            return accepted;
        }
    }
    return imaging::notThisFormat("no reader knows this format");
}

} // namespace kelmora::convert
