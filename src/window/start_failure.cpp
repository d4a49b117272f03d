#include "window/start_failure.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/os/translation.h"

namespace riapri::window {

namespace {

// The name of the group that owns `file` when this process may not read the
// file and is not in that group; "" otherwise.
std::string group_keeping_out(platform::fs::Host& host, const std::filesystem::path& file) {
  const platform::fs::EntryStatus st = host.status(file, true);
  if (!st.exists() || host.may_access(file, false)) return "";
  if (st.group == ::getegid()) return "";
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (n > 0 && ::getgroups(n, groups.data()) == n) {
    for (gid_t g : groups) {
      if (g == st.group) return "";  // a member, kept out by the mode alone
    }
  }
  const struct group* g = ::getgrgid(st.group);
  return g != nullptr ? std::string(g->gr_name) : std::to_string(st.group);
}

std::string user_name() {
  const struct passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? std::string(pw->pw_name) : std::string("$USER");
}

}  // namespace

std::string settings_failure_text(platform::fs::Host& host, const std::string& cause,
                                  const std::filesystem::path& file) {
  std::string text = fill_in(tr("riapri cannot start: {1}."), {cause});
  const std::string group = file.empty() ? "" : group_keeping_out(host, file);
  if (!group.empty()) {
    text += "\n\n" + fill_in(tr("The settings file {1} holds the archives' password, so only the "
                                "members of the group \"{2}\" may read it, and {3} is not one of "
                                "them. An administrator adds you with:"),
                             {file.string(), group, user_name()});
    text += "\n\n    sudo adduser " + user_name() + " " + group + "\n\n" +
            tr("then log out and log in again: the new group counts only from a new login.");
  } else {
    text += "\n\n";
    text +=
        tr("Check that the settings file exists and is readable, or name another one with "
           "riapri --config FILE.");
  }
  return text;
}

std::string missing_installation_text(const std::string& searched) {
  return fill_in(tr("No installation of the product was found: {1}."), {searched}) + "\n\n" +
         tr("If the product lives elsewhere, name the folder that stands for its drive C: start "
            "riapri --drive C=FOLDER, or write \"drive.C = FOLDER\" in the settings file.");
}

}  // namespace riapri::window
