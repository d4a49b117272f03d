#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "archive/restore.h"
#include "archive/restore_parts.h"

namespace riapri::archive {

namespace detail {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool starts_with_nocase(const std::string& s, const std::string& prefix) {
  return lower(s).rfind(lower(prefix), 0) == 0;
}

bool is_copy_name(const std::string& name) { return starts_with_nocase(name, kSafetyCopyPrefix); }

}  // namespace

bool restorable(const std::string& name) {
  return is_copy_name(name) || starts_with_nocase(name, kKeptDataPrefix);
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

namespace {

std::string prefix_of(const std::string& name) {
  return is_copy_name(name) ? kSafetyCopyPrefix : kKeptDataPrefix;
}

// The ddmmyyyy that follows the prefix, "" when there is none.
std::string ddmmyyyy_of(const std::string& name) {
  const std::string d = name.substr(std::min(name.size(), prefix_of(name).size()), 8);
  return d.size() == 8 && all_digits(d) ? d : "";
}

}  // namespace

std::string date_of(const std::string& name) {
  const std::string d = ddmmyyyy_of(name);
  return d.empty() ? "" : d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4);
}

// Where a name sorts in the listing: safety copies before the folders
// restores set aside; then by date, by time (set-aside folders) and by
// the number a later copy of the same day carries.
std::tuple<int, std::string, std::string, long, std::string> order_of(const std::string& name) {
  const std::string d = ddmmyyyy_of(name);
  const std::string date = d.empty() ? "" : d.substr(4) + d.substr(2, 2) + d.substr(0, 2);
  std::string rest = name.substr(std::min(name.size(), prefix_of(name).size() + d.size()));
  std::string time;
  if (!is_copy_name(name) && rest.size() >= 7 && rest[0] == '_' && all_digits(rest.substr(1, 6))) {
    time = rest.substr(1, 6);
    rest = rest.substr(7);
  }
  long number = 1;
  if (rest.size() > 1 && rest[0] == '_' && all_digits(rest.substr(1)) && rest.size() < 10) {
    number = std::stol(rest.substr(1));
    rest.clear();
  }
  return {is_copy_name(name) ? 0 : 1, date, time, number, rest};
}

namespace {

// The names in `folder`, none when it cannot be read.
std::vector<std::string> names_in(Host& host, const stdfs::path& folder) {
  return host.list(folder).value_or(std::vector<std::string>());
}

// The entry of `folder` named `name` without regard to case, or `folder` / name.
stdfs::path child(Host& host, const stdfs::path& folder, const std::string& name) {
  for (const auto& n : names_in(host, folder)) {
    if (lower(n) == lower(name)) return folder / n;
  }
  return folder / name;
}

// "Azienda_N yyyy" for each year folder holding an archive.
std::vector<std::string> years_of(Host& host, const stdfs::path& folder) {
  std::vector<std::string> years;
  const stdfs::path tree = child(host, folder, "esercizi");
  std::vector<std::string> companies = names_in(host, tree);
  std::sort(companies.begin(), companies.end());
  for (const auto& company : companies) {
    std::vector<std::string> found;
    for (const auto& name : names_in(host, tree / company)) {
      if (all_digits(name) &&
          host.status(child(host, tree / company / name, "dati.mdb"), true).exists()) {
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
    if (lower(n) == lower(name)) found.push_back(n);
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
    copies.push_back({name, date_of(name), made_text(host, folder), host.tree_bytes(folder),
                      years_of(host, folder)});
  }
  std::sort(copies.begin(), copies.end(), [](const SafetyCopy& a, const SafetyCopy& b) {
    const auto oa = order_of(a.name), ob = order_of(b.name);
    return oa != ob ? oa < ob : a.name < b.name;
  });
  return copies;
}

}  // namespace riapri::archive
