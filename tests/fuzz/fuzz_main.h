#pragma once

// Shared by the libFuzzer targets: reports a broken property and stops.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace riapri::fuzz {

// `s` made printable: control, quote, backslash and non-ASCII bytes as \xNN.
inline std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

inline void require(const std::string& failure, std::string_view input) {
  if (failure.empty()) return;
  std::fprintf(stderr, "property broken: %s\ninput (%zu bytes): \"%s\"\n", escaped(failure).c_str(),
               input.size(), escaped(input).c_str());
  std::abort();
}

}  // namespace riapri::fuzz
