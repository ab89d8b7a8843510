/*
 * Builds a PNG by hand: each row gets filter byte 0, the rows go uncompressed into zlib stored
 * blocks followed by an Adler-32 checksum, and that stream forms one IDAT chunk between IHDR and
 * IEND. Chunk frames each chunk with its length and a CRC-32 from Crc.
 */
#include "png_writer.h"

#include <algorithm>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kStoredBlockMost = 65535;
constexpr uint32_t kAdlerModulus = 65521;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, no preset dictionary

uint32_t Crc(const std::string& bytes, size_t from) {
  static uint32_t table[256];
  // Filled on first use; entry 0 stays 0 after filling, so entry 1 marks whether the table is
  // ready.
  if (!table[1]) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i)
    crc = table[(crc ^ (uint8_t)bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void Big32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += (char)(value >> shift);
}

void Chunk(std::string& png, const char type[4], const std::string& data) {
  Big32(png, (uint32_t)data.size());
  // The CRC covers the chunk type and data but not the length word, so it starts just after that
  // word.
  const size_t start = png.size();
  png.append(type, 4);
  png += data;
  Big32(png, Crc(png, start));
}

}  // namespace

std::string EncodePng(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t stride) {
  // Each row: filter type 0, then its pixels.
  std::string raw;
  raw.reserve((size_t)(width * 3 + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    raw.append((const char*)rgb + (size_t)y * stride, (size_t)width * 3);
  }
  std::string zlib((const char*)kZlibHeader, sizeof kZlibHeader);
  size_t at = 0;
  // A do-while so even zero rows give one final, empty block. Example: 70,000 bytes give a
  // 65,535-byte block and a final 4,465-byte one.
  do {
    const uint32_t length = (uint32_t)std::min<size_t>(raw.size() - at, kStoredBlockMost);
    const bool last = at + length == raw.size();
    zlib += (char)(last ? 1 : 0);  // BFINAL, BTYPE 00: stored
    zlib += (char)(length & 0xFF), zlib += (char)(length >> 8);
    // The block length and then its ones' complement, each low byte first.
    zlib += (char)(~length & 0xFF), zlib += (char)((~length >> 8) & 0xFF);
    zlib.append(raw, at, length);
    at += length;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (char c : raw) {
    a = (a + (uint8_t)c) % kAdlerModulus;
    b = (b + a) % kAdlerModulus;
  }
  Big32(zlib, b << 16 | a);

  std::string header;
  Big32(header, width);
  Big32(header, height);
  header += (char)8;  // bits per sample
  header += (char)kColourTypeRgb;
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace
  std::string png((const char*)kSignature, sizeof kSignature);
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", "");
  return png;
}
