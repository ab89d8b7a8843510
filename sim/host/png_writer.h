// A PNG file from 8-bit RGB pixels, written by hand: zlib's stored blocks need no compressor,
// and the file stays small enough for a window picture. Plain C++, no Windows header.
#pragma once
#include <stdint.h>

#include <string>

// rgb holds height rows of width pixels, 3 bytes each (red, green, blue), rows stride bytes
// apart. The file's bytes.
std::string EncodePng(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t stride);
