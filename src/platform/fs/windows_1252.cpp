/*
 * Converts UTF-8 text to Windows-1252 one decoded character at a time. decode reads and checks one
 * sequence, encode turns its code point into one byte or '?', and to_windows_1252 walks the input
 * through both.
 */
#include "platform/fs/windows_1252.h"

#include <cstdint>

namespace riapri::platform::fs {
namespace {

// Code points of bytes 0x80..0x9F; 0 where the code page defines no character.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
};

// Code points below 0x80 and from 0xA0 to 0xFF keep their value as the byte. Any other code point
// is looked up in the table, where zero slots never match, so 0x80..0x9F themselves become '?'.
char encode(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Length of the UTF-8 sequence at `s[i]` and its code point, or 0 when the
// bytes there are not a valid, shortest-form sequence.
std::size_t decode(std::string_view s, std::size_t i, char32_t& out) {
  // Requires i < s.size(), which the caller's loop keeps.
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  std::size_t len;
  char32_t c;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms by the least value each length may carry: C0 80 builds 0, under
  // kMin[2], so it fails. It also rejects surrogates and values past 0x10FFFF.
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return len;
}

}  // namespace

std::string to_windows_1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c;
    const std::size_t len = decode(utf8, i, c);
    // A bad sequence gives one '?' and moves one byte: a cut E2 82 at the end gives two.
    if (len == 0) {
      out += '?';
      ++i;
    } else {
      // C3 A9 decodes to 0xE9 and is written as the single byte 0xE9.
      out += encode(c);
      i += len;
    }
  }
  return out;
}

}  // namespace riapri::platform::fs
