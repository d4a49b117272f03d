#include "platform/fs/case_fold.h"

#include <cstdint>

namespace riapri::platform::fs {

std::string fold_case(std::string_view name) {
  std::string out(name);
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto b0 = static_cast<std::uint8_t>(out[i]);
    if (b0 < 0x80) {
      if (b0 >= 'A' && b0 <= 'Z') out[i] = static_cast<char>(b0 + 0x20);
      continue;
    }
    // Every capital of the code page outside ASCII is a two-byte sequence
    // whose small letter has the same lead byte, except Ÿ (U+0178 -> U+00FF).
    if (i + 1 >= n) break;
    const auto b1 = static_cast<std::uint8_t>(out[i + 1]);
    if ((b1 & 0xC0) != 0x80) continue;
    if (b0 == 0xC3) {
      // À..Þ (U+00C0..U+00DE) except × (U+00D7): second byte 0x80..0x9E.
      if (b1 <= 0x9E && b1 != 0x97) out[i + 1] = static_cast<char>(b1 + 0x20);
      ++i;
    } else if (b0 == 0xC5) {
      if (b1 == 0xA0 || b1 == 0x92 || b1 == 0xBD) {  // Š Œ Ž
        out[i + 1] = static_cast<char>(b1 + 1);
      } else if (b1 == 0xB8) {  // Ÿ -> ÿ
        out[i] = static_cast<char>(0xC3);
        out[i + 1] = static_cast<char>(0xBF);
      }
      ++i;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      ++i;  // another two-byte character: kept
    }
  }
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  return a == b || fold_case(a) == fold_case(b);
}

}  // namespace riapri::platform::fs
