#include "operation/shown_text.h"

#include <cstdint>

#include "platform/os/translation.h"

namespace riapri::operation {

namespace {

constexpr const char* kHex = "0123456789abcdef";

void byte_escape(std::string& out, unsigned char c) {
  out += "\\x";
  // High nibble first: byte 0x1B becomes "\x1b".
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

void code_point_escape(std::string& out, std::uint32_t cp) {
  out += "\\u";
  // Four hex digits from shift 12 down; every steering code point is at most 0x2069, so four are
  // enough.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

// Code points that steer the terminal or the order in which text is laid out.
bool steering(std::uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 ||
         cp == 0x2029;
}

// The length of the well-formed UTF-8 sequence at the start of `s` and its
// code point; 0 when the first byte does not begin one.
std::size_t decode(std::string_view s, std::uint32_t& cp) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  std::size_t len = 0;
  std::uint32_t low = 0;
  // Leads 0xC0 and 0xC1 are excluded because they only begin overlong forms; leads above 0xF4
  // would exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    low = 0x80;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    low = 0x800;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    low = 0x10000;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed.
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // The lower bound rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (cp < low || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool needs_escaping(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // DEL and every byte of 0x80 or above count, so any non-ASCII text goes through the slow path.
    if (c < 0x20 || c >= 0x7f) return true;
  }
  return false;
}

std::string shown(std::string_view text) {
  if (!needs_escaping(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    // DEL (0x7F) takes this ASCII branch and becomes \x7f.
    if (c < 0x80) {
      if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7f) {
        byte_escape(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++at;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t len = decode(text.substr(at), cp);
    // Only the lead byte is escaped; the bytes after it are looked at afresh, so a valid sequence
    // after a stray byte still passes.
    if (len == 0) {
      byte_escape(out, c);
      ++at;
    } else {
      if (steering(cp)) {
        code_point_escape(out, cp);
      } else {
        out.append(text.substr(at, len));
      }
      at += len;
    }
  }
  return out;
}

std::string shown_lines(std::string_view text) {
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find("\r\n", from);
    // With no break left, npos used as the count takes the rest of the text.
    out += shown(text.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) break;
    out += "\r\n";
    from = at + 2;
  }
  return out;
}

std::string size_text(std::uint64_t bytes) {
  // The threshold is 1073741824 bytes; below it the count is divided by 1048576, so 1572864 bytes
  // gives the figure 1.50.
  const bool gigabytes = bytes >= 1024ull * 1024 * 1024;
  std::string figure = platform::os::amount_text(
      static_cast<double>(bytes) / (gigabytes ? 1024.0 * 1024 * 1024 : 1024.0 * 1024));
  // Drops the second decimal digit instead of rounding it.
  figure.pop_back();  // two decimals: one is enough here
  return platform::os::fill_in(gigabytes ? platform::os::tr("{1} GB") : platform::os::tr("{1} MB"),
                               {figure});
}

}  // namespace riapri::operation
