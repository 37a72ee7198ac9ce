// SPDX-License-Identifier: MIT
// Ends the process as soon as a top-level window of the given name has been painted, printing
// "painted" on stdout. Lets the start-up benchmark time the real start path from outside.
#pragma once

class QString;

namespace kelmora::bench {

void exitOnFirstPaintOf(const QString& windowName);

} // namespace kelmora::bench
