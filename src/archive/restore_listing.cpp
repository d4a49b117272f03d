#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "archive/restore.h"
#include "archive/restore_parts.h"
#include "layout/names.h"
#include "platform/fs/case_fold.h"

namespace riapri::archive {

namespace detail {

using layout::FolderKind;
using layout::FolderName;

namespace {

bool same(const std::string& a, const std::string& b) { return platform::fs::same_name(a, b); }

}  // namespace

bool restorable(const std::string& name) {
  const auto parts = layout::parse_folder_name(name);
  return parts && parts->kind != FolderKind::Staging;
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// Where a name sorts in the listing: safety copies before the folders
// restores set aside; then by date, by time (set-aside folders) and by
// the number a later copy of the same day carries.
std::tuple<int, std::string, std::string, int, std::string> order_of(const std::string& name) {
  const FolderName p = layout::parse_folder_name(name).value_or(FolderName{});
  const std::string date =
      p.date.empty() ? "" : p.date.substr(4) + p.date.substr(2, 2) + p.date.substr(0, 2);
  return {p.kind == FolderKind::SafetyCopy ? 0 : 1, date, p.time, p.number, p.rest};
}

namespace {

// The names in `folder`, none when it cannot be read.
std::vector<std::string> names_in(Host& host, const stdfs::path& folder) {
  return host.list(folder).value_or(std::vector<std::string>());
}

// The entry of `folder` named `name` without regard to case, or `folder` / name.
stdfs::path child(Host& host, const stdfs::path& folder, const std::string& name) {
  for (const auto& n : names_in(host, folder)) {
    if (same(n, name)) return folder / n;
  }
  return folder / name;
}

// "Azienda_N yyyy" for each year folder holding an archive.
std::vector<std::string> years_of(Host& host, const stdfs::path& folder) {
  std::vector<std::string> years;
  const stdfs::path tree = child(host, folder, std::string(layout::kCompaniesFolder));
  std::vector<std::string> companies = names_in(host, tree);
  std::sort(companies.begin(), companies.end());
  for (const auto& company : companies) {
    std::vector<std::string> found;
    for (const auto& name : names_in(host, tree / company)) {
      if (all_digits(name) &&
          host.status(child(host, tree / company / name, std::string(layout::kArchiveFile)), true)
              .exists()) {
        found.push_back(name);
      }
    }
    std::sort(found.begin(), found.end());
    for (const auto& y : found) years.push_back(company + " " + y);
  }
  return years;
}

}  // namespace

std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

namespace {

// dd/mm/yyyy hh:mm of the time a folder was made (its birth time where the
// file system keeps one, else its last change).
std::string made_text(Host& host, const stdfs::path& folder) {
  const platform::fs::EntryStatus st = host.status(folder);
  if (!st.exists()) return "";
  const std::time_t t = static_cast<std::time_t>(st.made);
  std::tm local{};
  if (!localtime_r(&t, &local)) return "";
  return two(local.tm_mday) + "/" + two(local.tm_mon + 1) + "/" +
         std::to_string(local.tm_year + 1900) + " " + two(local.tm_hour) + ":" + two(local.tm_min);
}

}  // namespace

// The entries of `folder` whose name is `name` without regard to case.
std::vector<std::string> spellings(Host& host, const stdfs::path& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& n : names_in(host, folder)) {
    if (same(n, name)) found.push_back(n);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace detail

using namespace detail;

std::vector<SafetyCopy> list_safety_copies(platform::fs::FileSystem& fs,
                                           const std::string& percorso_base) {
  Host& host = fs.host();
  const stdfs::path base = fs.paths().to_host(percorso_base);
  std::vector<SafetyCopy> copies;
  for (const auto& name : names_in(host, base)) {
    const stdfs::path folder = base / name;
    if (!restorable(name) || !host.status(folder).is_folder()) continue;
    copies.push_back({name, layout::parse_folder_name(name)->date_text(), made_text(host, folder),
                      host.tree_bytes(folder), years_of(host, folder)});
  }
  std::sort(copies.begin(), copies.end(), [](const SafetyCopy& a, const SafetyCopy& b) {
    const auto oa = order_of(a.name), ob = order_of(b.name);
    return oa != ob ? oa < ob : a.name < b.name;
  });
  return copies;
}

}  // namespace riapri::archive
