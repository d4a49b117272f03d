// Fuzz target: the names riapri gives the folders beside the data folder
// and parses back (layout/names). On arbitrary bytes: the date a listed
// name shows is dd/mm/yyyy of the digits in the name, a name spelt with a
// prefix's own case is made again from its parts, and a name taken for a
// restore's own folder is made of letters, digits and '_' only. From the first bytes,
// a date, a time and a day's number: the names riapri writes for them (the
// safety copy, "_N" for a later one the same day; a restore's staging and
// kept folders) read back as those values, in the listing's order, and
// make a journal that a restore would accept.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "archive/restore.h"
#include "archive/restore_parts.h"
#include "fuzz/fuzz_main.h"
#include "layout/names.h"

namespace {

namespace detail = riapri::archive::detail;
namespace layout = riapri::layout;
using layout::FolderKind;
using Order = std::tuple<int, std::string, std::string, int, std::string>;

// The date a listing shows for `name`, "" when it has none.
std::string date_of(const std::string& name) {
  const auto parts = layout::parse_folder_name(name);
  return parts ? parts->date_text() : "";
}

bool written(const std::string& name, FolderKind kind) {
  return layout::written_folder_name(name, kind);
}

bool only_name_bytes(std::string_view s) {
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

std::string any_name(const std::string& name) {
  // The listing shows a date only for the names it lists.
  const std::string date = detail::restorable(name) ? date_of(name) : "";
  if (!date.empty()) {
    if (date.size() != 10 || date[2] != '/' || date[5] != '/') return "date " + date;
    const std::string digits = date.substr(0, 2) + date.substr(3, 2) + date.substr(6);
    if (name.find(digits) == std::string::npos) return "date " + date + " not in the name";
  }
  (void)detail::order_of(name);
  if (const auto parts = layout::parse_folder_name(name)) {
    const std::string again = layout::folder_name(*parts);
    const std::string_view prefix = parts->kind == FolderKind::SafetyCopy
                                        ? layout::kSafetyCopyPrefix
                                    : parts->kind == FolderKind::SetAside ? layout::kSetAsidePrefix
                                                                          : layout::kStagingPrefix;
    if (name.starts_with(prefix) && again != name) return "made again from its parts as " + again;
  }
  if ((written(name, FolderKind::Staging) || written(name, FolderKind::SetAside)) &&
      !only_name_bytes(name)) {
    return "a restore's folder name with other bytes than letters, digits and '_'";
  }
  return "";
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string written_names(std::string_view input) {
  if (input.size() < 8) return "";
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(input[i]); };
  riapri::platform::os::LocalDateTime t;
  t.day = 1 + b(0) % 31;
  t.month = 1 + b(1) % 12;
  t.year = 1000 + (b(2) * 256 + b(3)) % 9000;
  t.hour = b(4) % 24;
  t.minute = b(5) % 60;
  t.second = b(6) % 60;
  const int n = 1 + b(7) % 200;
  const std::string suffix = n == 1 ? "" : "_" + std::to_string(n);
  const std::string date = two(t.day) + "/" + two(t.month) + "/" + std::to_string(t.year);
  const std::string sortable = std::to_string(t.year) + two(t.month) + two(t.day);
  const std::string time = two(t.hour) + two(t.minute) + two(t.second);

  const std::string folder = riapri::layout::safety_copy_folder("C:\\x\\", t);
  const std::string first = folder.substr(folder.rfind('\\') + 1);
  const std::string copy = first + suffix;
  const std::string kept = layout::folder_name(layout::stamped_folder(FolderKind::SetAside, t, n));
  const std::string staging =
      layout::folder_name(layout::stamped_folder(FolderKind::Staging, t, n));
  if (copy != layout::folder_name(layout::stamped_folder(FolderKind::SafetyCopy, t, n))) {
    return copy + ": not the safety copy's name of its date and number";
  }

  if (date_of(copy) != date) return copy + ": date " + date_of(copy);
  if (detail::order_of(copy) != Order{0, sortable, "", n, ""}) return copy + ": order";
  if (date_of(kept) != date) return kept + ": date " + date_of(kept);
  if (detail::order_of(kept) != Order{1, sortable, time, n, ""}) return kept + ": order";
  if (!detail::restorable(copy) || !detail::restorable(kept)) return "not listed: " + copy;
  if (detail::restorable(staging)) return "a restore's unfinished copy listed: " + staging;
  if (!written(copy, FolderKind::SafetyCopy)) return "safety copy: " + copy;
  if (!written(kept, FolderKind::SetAside) || written(copy, FolderKind::SetAside)) {
    return "kept name: " + kept;
  }
  if (!written(staging, FolderKind::Staging) || written(kept, FolderKind::Staging)) {
    return "staging: " + staging;
  }
  if (detail::order_of(first + "_" + std::to_string(n + 1)) <= detail::order_of(copy)) {
    return "a later copy of the day does not sort after " + copy;
  }
  const detail::Journal journal = {{"from", copy},         {"staging", staging},
                                   {"kept", kept},         {"data", "64768:1234"},
                                   {"staged", "64768:99"}, {"since", date + " " + time}};
  if (const std::string fault = detail::journal_fault(journal); !fault.empty()) {
    return "the journal of a restore of " + copy + " is refused: " + fault;
  }
  if (detail::parse_journal(detail::journal_text(journal)) != journal) return "journal read back";
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  riapri::fuzz::require(any_name(std::string(input)), input);
  riapri::fuzz::require(written_names(input), input);
  return 0;
}
