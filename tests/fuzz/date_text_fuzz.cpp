// Fuzz target: platform::db::parse_date_text on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/db_checks.h"
#include "fuzz/fuzz_main.h"

// Each input goes to check_date_text. Any message it returns makes require print the broken
// property and the escaped input, then abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  riapri::fuzz::require(riapri::fuzz::check_date_text(input), input);
  return 0;
}
