// SPDX-License-Identifier: MIT
// The readers' libraries (the reader table's, libtiff and libheif) are loaded when the first file
// of their kind is read, and the encoder reads the processor count at its first picture. A process
// that confines itself loads all of it first: once confined, it can open no library or /proc file.
#pragma once

#include <cstdint>
#include <span>

namespace kelmora::convert {

// Every library of the command line's readers, and the processor count the encoder keeps.
void loadWhatConversionsOpen();

// What reading a file that starts with these bytes needs (its first 12 are enough): the library
// of each reader whose sniff knows them (libtiff for a TIFF header, libheif for an ftyp box); and
// the processor count.
void loadWhatConversionOfNeeds(std::span<const std::uint8_t> start);

} // namespace kelmora::convert
