#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layout/installation_layout.h"
#include "layout/settings.h"
#include "operation/context.h"
#include "platform/fs/file_system.h"
#include "platform/fs/installation_lock.h"
#include "platform/os/clock.h"
#include "platform/os/windows_version.h"
#include "run/installation.h"
#include "session/command_line.h"
#include "session/date_gate.h"

namespace riapri::session {

// The options that both programs take: where the settings and the drives
// are, where the installation is, and which year closes.
struct Options {
  std::optional<std::filesystem::path> config;
  std::vector<std::pair<std::string, std::string>> drives;  // prefix ("C:"), host folder
  std::optional<layout::Source> source;
  bool arvex = false;
  std::optional<int> closing_year;
  // How long a connection waits for a lock another program holds (set by
  // the program; tests make it short).
  int busy_timeout_ms = platform::db::kDefaultBusyTimeoutMs;
};

// The options of a parsed command line.
Options options_of(const CommandLine& line);

// The settings a program runs with: the default settings file, then `config`
// when given, then the environment variables, then the `drives` given on the
// command line (prefix, host folder), which come last and so win. Throws
// platform::Error for a settings file that cannot be read or is malformed,
// or for missing credentials.
layout::Settings program_settings(platform::fs::Host& host,
                                  const std::optional<std::filesystem::path>& config,
                                  const std::vector<std::pair<std::string, std::string>>& drives);

// One program's hold on one installation, the same for the window and the
// command line: the settings and the machine (the file system over the
// drive map and `host`, Windows version, clock), the years in use, the date
// gate, where the installation is, and its lock. It hands the operations
// their context. Not copyable: the environment points into it; `host` (the
// program makes it, platform::fs::make_host(), or a test its fake) must
// outlive it.
class Session {
 public:
  // Reads the settings through `host` (see program_settings()) and settles
  // the years (session/years.h) on the date of `clock`, the system clock
  // when null. Throws platform::Error when the settings cannot be read or
  // the drive map cannot be used.
  Session(const Options& options, platform::fs::Host& host,
          const platform::os::Clock* clock = nullptr);
  // The same over settings already read.
  Session(layout::Settings settings, const Options& options, platform::fs::Host& host,
          const platform::os::Clock* clock = nullptr);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const operation::Environment& environment() const { return environment_; }
  const layout::Years& years() const { return environment_.years; }
  const platform::fs::PathMap& paths() const { return environment_.fs->paths(); }
  const platform::os::Clock& clock() const { return *environment_.clock; }

  // The date gate on today's date.
  DateGate date_gate() const;

  // Where the options say the installation is: LOCAL unless --source says
  // otherwise, the Arvex folder with --arvex, and the programs folder that
  // the Windows version names.
  run::InstallationChoice choice() const;

  // "" when the installation that `choice` names is there: the data folder
  // of the product's folder (or of the Arvex folder with arvex); with SERVER,
  // the product's folder on this machine. Otherwise one line, "no
  // installation of the product under DIR: looked for PATH", with the host
  // paths as they exist on disk. Throws platform::Error for a path that
  // cannot be settled (folder names that differ only in case).
  std::string missing_installation(const run::InstallationChoice& choice) const;

  // Settles the installation by the rules of the run. Throws platform::Error
  // as run::settle_installation does.
  operation::Installation settle(const run::InstallationChoice& choice) const;

  // An operation's context on `installation`; it refers to this session.
  operation::Context context(operation::Installation installation) const {
    return {environment_, std::move(installation)};
  }

  // Takes the installation-wide lock of `installation` into `lock`, without
  // waiting. Returns "" when it is held (or there is nothing to lock: a root
  // that does not exist or maps to no host folder, where the work fails on
  // its own), else why not: "another riapri is working on this installation
  // (since HH:MM, process N)". Throws platform::Error when the lock file
  // cannot be made.
  // A restore left pending refuses too, unless `pending_allowed`.
  std::string lock(const operation::Installation& installation,
                   platform::fs::InstallationLock& lock, bool pending_allowed = false) const;

  // The host path of a Windows path, in the spelling on disk where it
  // exists; the Windows path itself when it maps to no host folder.
  std::string host_text(const std::string& windows_path) const;

 private:
  const platform::os::SystemClock system_clock_;
  const platform::os::HostVersionSource version_;
  std::unique_ptr<platform::fs::FileSystem> fs_;
  operation::Environment environment_;
  Options options_;
};

}  // namespace riapri::session
