/*
 * Builds the texts shown when the window cannot start. settings_failure_text reads the settings
 * file's status through the host and picks one remedy from it: install the file, fix its content,
 * join its group, or move it to the package's group. missing_installation_text names the searched
 * folder and the drive option. The helpers turn uids and gids into names through the password and
 * group databases, falling back to numbers. They also test whether the process belongs to a group.
 */
#include "window/start_failure.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/os/translation.h"

namespace riapri::window {

namespace {

// The group the package makes for the people who open the new year.
constexpr const char* kProductGroup = "riapri";

// Names the effective user, or writes the text "$USER" when the password database has no entry.
std::string user_name() {
  const struct passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? std::string(pw->pw_name) : std::string("$USER");
}

std::string owner_name(std::uint32_t uid) {
  const struct passwd* pw = ::getpwuid(uid);
  return pw != nullptr ? std::string(pw->pw_name) : std::to_string(uid);
}

std::string group_name(std::uint32_t gid) {
  const struct group* g = ::getgrgid(gid);
  return g != nullptr ? std::string(g->gr_name) : std::to_string(gid);
}

// True when gid is the effective group or one of the supplementary groups. The first getgroups
// call only sizes the list. If the second call returns a different count, the list is not trusted
// and the answer is false.
bool in_group(std::uint32_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (n > 0 && ::getgroups(n, groups.data()) == n) {
    for (gid_t g : groups) {
      if (g == gid) return true;
    }
  }
  return false;
}

// Keeps the permission and special bits only, as four octal digits: a mode of 0100640 prints 0640.
std::string mode_text(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string settings_failure_text(platform::fs::Host& host, const std::string& cause,
                                  const std::filesystem::path& file) {
  std::string text = fill_in(tr("riapri cannot start: {1}."), {cause});
  // An empty path is not looked up and takes a default-built status instead.
  const platform::fs::EntryStatus st =
      file.empty() ? platform::fs::EntryStatus{} : host.status(file, true);
  text += "\n\n";
  if (!st.exists()) {
    // Nothing to read: the settings were never installed where riapri looks.
    text += fill_in(tr("The settings file {1} does not exist. Ask the administrator to install "
                       "riapri's settings there."),
                    {file.string()});
    return text;
  }
  if (!st.is_file()) {
    text += fill_in(tr("{1} is not a file. Ask the administrator to install riapri's settings "
                       "there."),
                    {file.string()});
    return text;
  }
  const std::string facts =
      fill_in(tr("The settings file {1} belongs to {2}, group {3}, mode {4}."),
              {file.string(), owner_name(st.owner), group_name(st.group), mode_text(st.mode)});
  text += facts + "\n\n";
  if (host.may_access(file, false)) {
    // Readable: what is wrong is in it.
    text += tr("Ask the administrator to correct what the message names in it.");
    return text;
  }
  const std::string user = user_name();
  // 0040 is the group-read bit: mode 0640 has it, 0600 does not.
  const bool group_reads = (st.mode & 0040) != 0;
  // Group 0 is excluded so nobody is told to join root's group. A user already in the group but
  // still refused falls through to the chgrp remedy below.
  if (group_reads && st.group != 0 && !in_group(st.group)) {
    // Joining the group that may read it is all it takes.
    text += fill_in(tr("It holds the archives' password, so only the members of the group "
                       "\"{1}\" may read it, and {2} is not one of them. An administrator adds "
                       "you with:"),
                    {group_name(st.group), user});
    text += "\n\n    sudo adduser " + user + " " + group_name(st.group) + "\n\n" +
            tr("then log out and log in again: the new group counts only from a new login.");
    return text;
  }
  // Its group cannot read it, or the group is root's, which nobody should
  // join for this: the file must go to the product's group.
  std::string path = "'";
  // Quotes the path for the shell: each single quote closes the quoting, adds an escaped quote and
  // reopens it, so /etc/it's.conf becomes '/etc/it'\''s.conf'.
  for (char c : file.string()) path += c == '\'' ? std::string("'\\''") : std::string(1, c);
  path += "'";
  text +=
      tr("It holds the archives' password, and its owner, group and mode keep you from "
         "reading it. An administrator gives it to the group of riapri's users with:");
  text += "\n\n    sudo chgrp " + std::string(kProductGroup) + " " + path +
          "\n    sudo chmod 0640 " + path;
  // The adduser line is added only when the product group does not exist or the user is not yet a
  // member of it.
  const struct group* product = ::getgrnam(kProductGroup);
  if (product == nullptr || !in_group(product->gr_gid)) {
    text += "\n    sudo adduser " + user + " " + kProductGroup + "\n\n" +
            tr("then log out and log in again: the new group counts only from a new login.");
  }
  return text;
}

std::string missing_installation_text(const std::string& searched) {
  return fill_in(tr("No installation of the product was found: {1}."), {searched}) + "\n\n" +
         tr("If the product lives elsewhere, name the folder that stands for its drive C: start "
            "riapri --drive C=FOLDER, or write \"drive.C = FOLDER\" in the settings file.");
}

}  // namespace riapri::window
