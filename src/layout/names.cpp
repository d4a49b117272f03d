/*
 * Builds and reads the installation's folder and file names: numbered company folders, four-digit
 * year folders, paths joined under a base, and stamped folder names of three kinds made of prefix,
 * date, optional time, free rest and a trailing number. folder_name and parse_folder_name undo
 * each other for the names this code writes, and written_folder_name checks this by rebuilding the
 * parsed name. Prefix tests in parsing ignore case through same_name. The path helpers join base
 * directly, so it must already end in a separator; only installation_lock_file adds one.
 */
#include "layout/names.h"

#include <algorithm>
#include <cstdio>

#include "platform/fs/case_fold.h"

namespace riapri::layout {
namespace {

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

bool digits(std::string_view s) {
  // An empty string is not digits, so an empty number or year is refused.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && platform::fs::same_name(s.substr(0, prefix.size()), prefix);
}

std::string_view prefix_of(FolderKind kind) {
  switch (kind) {
    case FolderKind::SafetyCopy:
      return kSafetyCopyPrefix;
    case FolderKind::SetAside:
      return kSetAsidePrefix;
    case FolderKind::Staging:
      return kStagingPrefix;
  }
  // Reached only by a value outside the three kinds listed.
  return kSafetyCopyPrefix;
}

std::string digits_of(int v, int width) {
  char b[16];
  // Zero-padded to `width`: v=7, width=2 gives "07"; the 16-byte buffer holds any int.
  std::snprintf(b, sizeof b, "%0*d", width, v);
  return b;
}

std::string two(int v) { return digits_of(v, 2); }

// The N of a trailing "_N" (N from 2 on, no leading zero, at most nine
// digits), and where the "_" stands; nullopt when `s` has none.
std::optional<std::pair<int, std::size_t>> trailing_number(std::string_view s) {
  const std::size_t at = s.rfind('_');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view n = s.substr(at + 1);
  // Nine digits at most keeps stoi within int, and a leading zero is refused so that folder_name
  // would rebuild the same text. For example "x_3" gives {3, 1}, while "x_1" gives nullopt because
  // number 1 is written with no suffix.
  if (!digits(n) || n.size() > 9 || n[0] == '0') return std::nullopt;
  const int value = std::stoi(std::string(n));
  if (value < 2) return std::nullopt;
  return std::pair{value, at};
}

}  // namespace

std::string company_folder_name(int n) { return cat({kCompanyPrefix, std::to_string(n)}); }

std::optional<int> company_number(std::string_view name) {
  if (!starts_with_nocase(name, kCompanyPrefix)) return std::nullopt;
  const std::string_view n = name.substr(kCompanyPrefix.size());
  // One or two digits with no leading zero, up to kMaxCompanies: the prefix plus "7" gives 7, the
  // prefix plus "07" is refused.
  if (!digits(n) || n.size() > 2 || n[0] == '0') return std::nullopt;
  const int value = std::stoi(std::string(n));
  if (value > kMaxCompanies) return std::nullopt;
  return value;
}

std::optional<int> folder_year(std::string_view name) {
  // Any four digits pass, "0000" included.
  if (name.size() != 4 || !digits(name)) return std::nullopt;
  return std::stoi(std::string(name));
}

std::string archive_in(std::string_view folder) { return cat({folder, "\\", kArchiveFile}); }

std::string data_folder(std::string_view base) { return cat({base, kDataFolder}); }

std::string work_folder(std::string_view base) { return cat({base, "dati\\Tmp\\"}); }

std::string log_file(std::string_view base, const Years& y) {
  return cat({base, "dati\\tmp\\log_Riapertura_", y.next_text(), ".txt"});
}

std::string report_file(std::string_view base, const Years& y) {
  return cat({base, "dati\\Tmp\\rapporto_Riapertura_", y.next_text(), ".txt"});
}

std::string year_folder_source(std::string_view base, int n, int year) {
  return cat({base, "dati\\esercizi\\", company_folder_name(n), "\\", std::to_string(year)});
}

std::string year_folder_destination(std::string_view base, int n, int year) {
  return cat({base, "dati\\Esercizi\\", company_folder_name(n), "\\", std::to_string(year)});
}

std::string archive_path(std::string_view base, int n, int year) {
  return archive_in(year_folder_source(base, n, year));
}

std::string company_archive_path(std::string_view base, std::string_view folder, int year) {
  return archive_in(cat({base, "Dati\\Esercizi\\", folder, "\\", std::to_string(year)}));
}

std::string installation_lock_file(std::string_view base) {
  std::string file(base);
  // Adds a backslash only when base is non-empty and lacks a separator; an empty base gives the
  // bare lock-file name.
  if (!file.empty() && file.back() != '\\' && file.back() != '/') file += '\\';
  return file + std::string(kLockFile);
}

std::string FolderName::date_text() const {
  // Expects the DDMMYYYY date that stamped_folder writes, so "05032024" gives "05/03/2024"; any
  // other length gives an empty text.
  if (date.size() != 8) return "";
  return date.substr(0, 2) + "/" + date.substr(2, 2) + "/" + date.substr(4);
}

std::string folder_name(const FolderName& parts) {
  std::string out(prefix_of(parts.kind));
  out += parts.date;
  // Appended piece by piece: g++ 12 at -O3 misreads "_" + string as an
  // overlapping copy (-Wrestrict).
  if (!parts.time.empty()) {
    out += '_';
    out += parts.time;
  }
  out += parts.rest;
  // Numbers 0 and 1 write no suffix, matching trailing_number, which reads only from 2 on.
  if (parts.number > 1) {
    out += '_';
    out += std::to_string(parts.number);
  }
  return out;
}

std::optional<FolderName> parse_folder_name(std::string_view name) {
  FolderName parts;
  bool known = false;
  // The first prefix that matches, in this order, decides the kind.
  for (FolderKind kind : {FolderKind::SafetyCopy, FolderKind::SetAside, FolderKind::Staging}) {
    if (starts_with_nocase(name, prefix_of(kind))) {
      parts.kind = kind;
      known = true;
      break;
    }
  }
  if (!known) return std::nullopt;
  std::string_view s = name.substr(prefix_of(parts.kind).size());
  // A date is eight digits right after the prefix. A time "_HHMMSS" follows only for kinds other
  // than safety copy, and only when it ends the name or another '_' comes next.
  if (s.size() >= 8 && digits(s.substr(0, 8))) {
    parts.date = std::string(s.substr(0, 8));
    s.remove_prefix(8);
    if (parts.kind != FolderKind::SafetyCopy && s.size() >= 7 && s[0] == '_' &&
        digits(s.substr(1, 6)) && (s.size() == 7 || s[7] == '_')) {
      parts.time = std::string(s.substr(1, 6));
      s.remove_prefix(7);
    }
  }
  // Example: a remaining "abc_3" gives number 3 and rest "abc".
  if (const auto n = trailing_number(s)) {
    parts.number = n->first;
    s = s.substr(0, n->second);
  }
  parts.rest = std::string(s);
  return parts;
}

bool written_folder_name(std::string_view name, FolderKind kind) {
  // Unlike parsing, the prefix must match in exact case, and the rebuilt name must equal the
  // input, so names with other case or padding do not count as written ones.
  if (!name.starts_with(prefix_of(kind))) return false;
  const auto parts = parse_folder_name(name);
  if (!parts || parts->kind != kind || folder_name(*parts) != name) return false;
  // The undated set-aside name is the only form accepted without date and time.
  if (kind == FolderKind::SetAside && parts->date.empty() && parts->time.empty() &&
      parts->rest == kUndatedSetAside) {
    return true;
  }
  // Otherwise a date is required, a time too except for safety copies, and no free rest.
  const bool stamped = kind == FolderKind::SafetyCopy || !parts->time.empty();
  return !parts->date.empty() && stamped && parts->rest.empty();
}

FolderName stamped_folder(FolderKind kind, const platform::os::LocalDateTime& when, int number) {
  FolderName parts;
  parts.kind = kind;
  // Date as DDMMYYYY: 5 March 2024 gives "05032024"; a set-aside stamped at 9:07:03 gets time
  // "090703".
  parts.date = two(when.day) + two(when.month) + digits_of(when.year, 4);
  if (kind != FolderKind::SafetyCopy)
    parts.time = two(when.hour) + two(when.minute) + two(when.second);
  parts.number = number;
  return parts;
}

std::string safety_copy_folder(std::string_view base, const platform::os::LocalDateTime& today) {
  return cat({base, folder_name(stamped_folder(FolderKind::SafetyCopy, today))});
}

}  // namespace riapri::layout
