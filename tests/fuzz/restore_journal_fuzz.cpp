// Fuzz target: the restore journal read back (archive::detail::parse_journal)
// and judged (journal_fault) on arbitrary bytes. A journal judged one a
// restore wrote names only single plain entries beside the data folder, so
// that settling it never reaches outside; writing it back and reading it
// again does not change that judgement.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/restore_parts.h"
#include "fuzz/fuzz_main.h"
#include "layout/names.h"

namespace {

namespace detail = riapri::archive::detail;

// Why `name` could lead outside the folder it is joined to, "" when it
// cannot: a single component, no separator, drive or control byte.
std::string escape_of(const std::string& key, const std::string& name) {
  if (name == "." || name == "..") return key + " is " + name;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f) {
      return key + " holds a separator or control byte: " + name;
    }
  }
  return "";
}

std::string check(std::string_view input) {
  const detail::Journal journal = detail::parse_journal(std::string(input));
  const std::string fault = detail::journal_fault(journal);
  const detail::Journal again = detail::parse_journal(detail::journal_text(journal));
  if (detail::journal_fault(again).empty() != fault.empty()) {
    return "written back and read again, the journal is judged otherwise: '" + fault + "' then '" +
           detail::journal_fault(again) + "'";
  }
  if (!fault.empty()) return "";
  for (const char* key : {"from", "staging", "kept"}) {
    const auto at = journal.find(key);
    if (at == journal.end()) {
      if (std::string_view(key) != "kept") return std::string("accepted without ") + key;
      continue;
    }
    if (std::string why = escape_of(key, at->second); !why.empty()) return "accepted, but " + why;
  }
  if (!riapri::layout::written_folder_name(journal.at("staging"),
                                           riapri::layout::FolderKind::Staging))
    return "accepted a staging name of no shape";
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  riapri::fuzz::require(check(input), input);
  return 0;
}
