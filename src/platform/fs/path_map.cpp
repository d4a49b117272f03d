#include "platform/fs/path_map.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/fs/case_fold.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::platform::fs {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The prefix in the form the map keys it by: "C:" or "\\server\share",
// separators turned to backslashes. Prefixes compare without regard to case.
std::string canonical_prefix(std::string_view prefix) {
  std::string out(prefix);
  std::replace(out.begin(), out.end(), '/', '\\');
  while (out.size() > 2 && out.back() == '\\') out.pop_back();
  if (out.size() == 2 && is_drive_letter(out[0]) && out[1] == ':') {
    out[0] = static_cast<char>(out[0] & ~0x20);
  }
  return out;
}

std::vector<std::string_view> split_components(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !is_separator(text[j])) ++j;
    if (j > i) parts.push_back(text.substr(i, j - i));
    i = j;
  }
  return parts;
}

// The names of the entries of `dir` that equal `name` without regard to
// case, in byte order. An unreadable folder answers with the exact name
// when that exists.
std::vector<std::string> find_case_insensitive(const std::filesystem::path& dir,
                                               std::string_view name) {
  std::vector<std::string> found;
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) {
    struct stat st;
    if (lstat((dir / name).c_str(), &st) == 0) found.emplace_back(name);
    return found;
  }
  const std::string wanted = fold_case(name);
  while (const dirent* e = readdir(d.get())) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (fold_case(entry) == wanted) found.emplace_back(entry);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// One Windows path names one host entry: where several names match, no
// choice among them would be the same in every step.
Error name_clash(std::string_view windows_path, std::string_view name,
                 const std::filesystem::path& dir, const std::vector<std::string>& matches) {
  std::string list;
  for (const std::string& m : matches) list += (list.empty() ? "'" : ", '") + m + "'";
  return Error(err::kPathFileAccess,
               fill_in(tr("Path/File access error: '{1}' of '{2}' matches {3} in '{4}', names "
                          "that differ only in case"),
                       {name, windows_path, list, dir.string()}));
}

Error not_absolute(std::string_view text) {
  return Error(err::kPathNotFound,
               fill_in(tr("Path not found: '{1}' is not an absolute Windows path"), {text}));
}

}  // namespace

void PathMap::map(std::string_view prefix, std::filesystem::path host) {
  const std::string key = canonical_prefix(prefix);
  for (auto& [k, h] : entries_) {
    if (same_name(k, key)) {
      k = key;
      h = std::move(host);
      return;
    }
  }
  entries_.emplace_back(key, std::move(host));
}

PathMap PathMap::from_environment() {
  PathMap m;
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix && *prefix) {
    m.map("C:", std::filesystem::path(prefix) / "drive_c");
    return m;
  }
  std::filesystem::path home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  m.map("C:", home / ".wine" / "drive_c");
  return m;
}

std::filesystem::path PathMap::to_host(std::string_view windows_path) const {
  if (windows_path.find('\0') != std::string_view::npos) throw not_absolute(windows_path);

  // Split off the prefix: "X:" followed by a separator or nothing, or
  // "\\server\share".
  std::string prefix;
  std::string_view rest;
  if (windows_path.size() >= 2 && is_drive_letter(windows_path[0]) && windows_path[1] == ':') {
    if (windows_path.size() > 2 && !is_separator(windows_path[2])) {
      throw not_absolute(windows_path);  // "C:dati" is relative to a current folder
    }
    prefix = windows_path.substr(0, 2);
    rest = windows_path.substr(2);
  } else if (windows_path.size() >= 2 && is_separator(windows_path[0]) &&
             is_separator(windows_path[1])) {
    const std::string_view after = windows_path.substr(2);
    std::size_t i = 0;
    auto next = [&] {
      std::size_t j = i;
      while (j < after.size() && !is_separator(after[j])) ++j;
      const std::string_view part = after.substr(i, j - i);
      i = j < after.size() ? j + 1 : j;
      return part;
    };
    const std::string_view server = next();
    const std::string_view share = next();
    // "\\.\" and "\\?\" are device namespaces, not shares.
    if (server.empty() || share.empty() || server == "." || server == "?" || share == "." ||
        share == "..") {
      throw not_absolute(windows_path);
    }
    prefix = "\\\\" + std::string(server) + "\\" + std::string(share);
    rest = after.substr(i);
  } else {
    throw not_absolute(windows_path);
  }

  const std::filesystem::path* root = nullptr;
  const std::string key = canonical_prefix(prefix);
  for (const auto& [k, h] : entries_) {
    if (same_name(k, key)) {
      root = &h;
      break;
    }
  }
  if (!root) {
    throw Error(err::kDeviceUnavailable,
                fill_in(tr("Device unavailable: {1} is not mapped to a host folder (path '{2}')"),
                        {key, windows_path}));
  }

  // "." and ".." are resolved on the text, as Windows does, and never climb
  // above the drive's root.
  std::vector<std::string_view> names;
  for (std::string_view c : split_components(rest)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(c);
  }

  std::filesystem::path host = *root;
  bool found = true;
  for (std::string_view name : names) {
    if (found) {
      const std::vector<std::string> on_disk = find_case_insensitive(host, name);
      if (on_disk.size() > 1) throw name_clash(windows_path, name, host, on_disk);
      if (on_disk.size() == 1) {
        host /= on_disk.front();
        continue;
      }
      found = false;
    }
    host /= name;
  }
  return host;
}

}  // namespace riapri::platform::fs
