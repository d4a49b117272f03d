#include "layout/settings.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::layout {
namespace {

using platform::Error;
namespace err = platform::err;

// A settings file holds a few lines: anything larger is not one.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The drive prefix that `name` stands for: "C" or "C:" gives "C:", a share
// "\\server\share" stays as written; "" when `name` is neither.
std::string drive_prefix(std::string_view name) {
  if ((name.size() == 1 || (name.size() == 2 && name[1] == ':')) &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    const char letter = static_cast<char>(name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0]);
    return std::string(1, letter) + ":";
  }
  if (name.size() > 2 && name.substr(0, 2) == "\\\\") {
    const std::string_view rest = name.substr(2);
    const auto sep = rest.find('\\');
    if (sep != std::string_view::npos && sep > 0 && sep + 1 < rest.size() &&
        rest.find('\\', sep + 1) == std::string_view::npos)
      return std::string(name);
  }
  return {};
}

// Sets the host folder of `prefix`, replacing an earlier one for the same
// drive so that a later source overrides.
void set_drive(std::vector<std::pair<std::string, std::string>>& drives, std::string prefix,
               std::string host) {
  for (auto& [p, h] : drives) {
    if (iequals(p, prefix)) {
      h = std::move(host);
      return;
    }
  }
  drives.emplace_back(std::move(prefix), std::move(host));
}

// True when `key` looks like a key (letters, digits, '_', '.'), so that
// repeating it in a message cannot repeat a value.
bool is_key_text(std::string_view key) {
  for (char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return false;
  }
  return true;
}

// Refuses `file`, which holds the Jet password, when someone other than its
// reader or root may change it: whoever writes it chooses the credentials
// and the drive map of every run.
void require_private(platform::fs::Host& host, const std::filesystem::path& file) {
  const platform::fs::EntryStatus st = host.status(file, true);
  if (!st.exists()) return;
  constexpr std::uint32_t kGroupOrOthersWrite = 022;
  const bool others_write = (st.mode & kGroupOrOthersWrite) != 0;
  const bool foreign_owner = st.owner != 0 && st.owner != geteuid();
  if (!others_write && !foreign_owner) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.mode & 07777));
  throw Error(err::kPermissionDenied,
              others_write
                  ? fill_in(tr("the settings file \"{1}\" holds the Jet password but others may "
                               "write it (mode {2}): refused; make it owned by root or by the user "
                               "who runs riapri, writable by its owner only"),
                            {file.string(), mode})
                  : fill_in(tr("the settings file \"{1}\" holds the Jet password but it belongs "
                               "to user {2}: refused; make it owned by root or by the user who "
                               "runs riapri, writable by its owner only"),
                            {file.string(), std::to_string(st.owner)}));
}

// Splits RIAPRI_DRIVES at ';', where "\;" stands for a ';' inside an item.
std::vector<std::string> split_drives(std::string_view text) {
  std::vector<std::string> items(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ';') {
      items.back() += ';';
      ++i;
    } else if (text[i] == ';') {
      items.emplace_back();
    } else {
      items.back() += text[i];
    }
  }
  return items;
}

// The year `text` names, 1000..9998 (its new year must have four digits too).
std::optional<int> year_value(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  int year = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    year = year * 10 + (c - '0');
  }
  if (year < 1000 || year > 9998) return std::nullopt;
  return year;
}

std::filesystem::path executable_dir(platform::fs::Host& host) {
  const std::string exe = host.link_target("/proc/self/exe");
  return exe.empty() ? std::filesystem::path() : std::filesystem::path(exe).parent_path();
}

// The whole text of a settings file: a regular file of at most
// kMaxSettingsBytes, read without waiting on whatever else is in its place.
std::string settings_text(platform::fs::Host& host, const std::filesystem::path& file) {
  const std::string name = file.string();
  platform::fs::FileText read = host.read_file(file, kMaxSettingsBytes);
  using Failure = platform::fs::FileText::Failure;
  switch (read.failure) {
    case Failure::None:
      return std::move(read.text);
    case Failure::CannotOpen:
      throw Error(err::kFileNotFound, fill_in(tr("cannot read the settings file \"{1}\""), {name}));
    case Failure::NotAFile:
      throw Error(err::kPathFileAccess,
                  fill_in(tr("the settings file \"{1}\" is not a regular file"), {name}));
    case Failure::CannotRead:
      throw Error(err::kPathFileAccess,
                  fill_in(tr("cannot read the settings file \"{1}\""), {name}));
    case Failure::TooLarge:
      break;
  }
  throw Error(err::kPathFileAccess,
              fill_in(tr("the settings file \"{1}\" is larger than {2} KiB: not a settings file"),
                      {name, std::to_string(kMaxSettingsBytes / 1024)}));
}

}  // namespace

void Settings::read_file(platform::fs::Host& host, const std::filesystem::path& file) {
  const std::string text_of_file = settings_text(host, file);
  // "settings file "F", line N: what is wrong", in the user's language.
  const auto at_line = [&](int number, const char* what, std::string_view value = {}) {
    return fill_in(tr("settings file \"{1}\", line {2}: {3}"),
                   {file.string(), std::to_string(number), fill_in(tr(what), {value})});
  };
  bool password = false;
  std::size_t at = 0;
  for (int number = 1; at < text_of_file.size(); ++number) {
    // A line ends at CR LF, LF or CR alone.
    const std::size_t end = text_of_file.find_first_of("\r\n", at);
    const std::string line =
        text_of_file.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text_of_file.size()
         : text_of_file[end] == '\r' && end + 1 < text_of_file.size() &&
                 text_of_file[end + 1] == '\n'
             ? end + 2
             : end + 1;
    std::string_view text = trim(line);
    // A byte-order mark that an editor put before the first line.
    if (number == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text = trim(text.substr(3));
    if (text.empty() || text.front() == '#') continue;
    const auto eq = text.find('=');
    // The line itself is never repeated: it may hold a password.
    if (eq == std::string_view::npos)
      throw Error(err::kUnspecified, at_line(number, tr_noop("expected key = value")));
    const std::string_view key = trim(text.substr(0, eq));
    const std::string_view val = trim(text.substr(eq + 1));
    if (iequals(key, "jet_user")) {
      jet_user = val;
    } else if (iequals(key, "jet_password")) {
      jet_password = val;
      password = true;
    } else if (iequals(key, "closing_year")) {
      closing_year = year_value(val);
      if (!closing_year)
        throw Error(err::kUnspecified,
                    at_line(number, tr_noop("closing_year must be a year from 1000 to 9998")));
    } else if (key.size() > 6 && iequals(key.substr(0, 6), "drive.")) {
      std::string prefix = drive_prefix(key.substr(6));
      if (prefix.empty())
        throw Error(
            err::kUnspecified,
            at_line(number, tr_noop("\"{1}\" names neither a drive letter nor a share"), key));
      if (val.empty())
        throw Error(err::kUnspecified, at_line(number, tr_noop("the drive needs a host folder")));
      set_drive(drives, std::move(prefix), std::string(val));
    } else if (key.empty()) {
      throw Error(err::kUnspecified, at_line(number, tr_noop("expected key = value")));
    } else if (is_key_text(key)) {
      throw Error(err::kUnspecified, at_line(number, tr_noop("unknown key \"{1}\""), key));
    } else {
      // Not a key at all: maybe a value whose own text holds '='.
      throw Error(err::kUnspecified, at_line(number, tr_noop("unknown key")));
    }
  }
  if (password) require_private(host, file);
}

void Settings::read_environment() {
  if (const char* user = std::getenv("RIAPRI_JET_USER")) jet_user = user;
  if (const char* password = std::getenv("RIAPRI_JET_PASSWORD")) jet_password = password;
  const char* drives_text = std::getenv("RIAPRI_DRIVES");
  if (!drives_text) return;
  for (const std::string& whole : split_drives(drives_text)) {
    const std::string_view item = trim(whole);
    if (item.empty()) continue;
    const auto eq = item.find('=');
    const std::string prefix =
        eq == std::string_view::npos ? std::string() : drive_prefix(trim(item.substr(0, eq)));
    const std::string_view host = eq == std::string_view::npos ? "" : trim(item.substr(eq + 1));
    if (prefix.empty() || host.empty())
      throw Error(err::kUnspecified,
                  fill_in(tr("RIAPRI_DRIVES: \"{1}\" is not of the form X=/host/folder"), {item}));
    set_drive(drives, prefix, std::string(host));
  }
}

std::filesystem::path Settings::default_file(platform::fs::Host& host) {
  if (const char* given = std::getenv("RIAPRI_DEFAULT_CONFIG"); given && *given) return given;
  if (const auto dir = executable_dir(host); !dir.empty()) {
    for (const auto& candidate :
         {dir / ".." / "etc" / "riapri" / "riapri.conf", dir / "riapri.conf"})
      if (host.status(candidate, true).is_file()) return candidate.lexically_normal();
    // A program installed under /usr (the package) keeps its settings in /etc.
    if (dir.string().rfind("/usr/", 0) == 0) return "/etc/riapri/riapri.conf";
  }
  // Never a file of the tree the program was built from: that tree may be
  // anyone's to write (a checkout under /tmp).
  return {};
}

Settings Settings::load(platform::fs::Host& host,
                        const std::optional<std::filesystem::path>& config) {
  Settings s;
  const auto defaults = default_file(host);
  const auto is_file = [&host](const std::filesystem::path& file) {
    return host.status(file, true).is_file();
  };
  // A default file named on purpose must be there; the shipped one may be
  // absent when --config or the environment supplies the values.
  if (std::getenv("RIAPRI_DEFAULT_CONFIG") && *std::getenv("RIAPRI_DEFAULT_CONFIG"))
    s.read_file(host, defaults);
  else if (!defaults.empty() && is_file(defaults))
    s.read_file(host, defaults);
  if (config) s.read_file(host, *config);
  s.read_environment();
  if (s.jet_user.empty() && s.jet_password.empty() && !config &&
      !(!defaults.empty() && is_file(defaults))) {
    throw Error(err::kFileNotFound,
                tr("no settings file: none beside the program (../etc/riapri/riapri.conf or "
                   "riapri.conf in its folder); name one with --config FILE or "
                   "RIAPRI_DEFAULT_CONFIG"));
  }
  return s;
}

}  // namespace riapri::layout
