#pragma once

#include <string>

#include "layout/settings.h"
#include "layout/years.h"
#include "platform/db/connection.h"
#include "platform/fs/file_system.h"
#include "platform/os/clock.h"
#include "platform/os/windows_version.h"

namespace riapri::operation {

// What the operations use of the machine, injected. The session builds one
// (session::Session, from the program's host and clock) and every operation
// reads it; none owns what it points to. `fs`, `clock` and `version` are never null in an
// environment handed to an operation.
struct Environment {
  platform::fs::FileSystem* fs = nullptr;
  const platform::os::Clock* clock = nullptr;
  const platform::os::VersionSource* version = nullptr;
  layout::Settings settings;
  layout::Years years;
  // The years come from today's date (no closing year was given): a program
  // left open across the end of a year settles them again before it works.
  bool years_follow_date = false;
  // How long a connection waits for a lock another program holds.
  int busy_timeout_ms = platform::db::kDefaultBusyTimeoutMs;
};

// Where the installation lives, as the run settles it from the source and
// the machine: the base folder (ending in '\') under which "dati" lies, and
// the folder of the workgroup file.
struct Installation {
  std::string base;
  std::string workgroup_folder;
};

// An operation's context: the environment and the installation it works on.
struct Context {
  const Environment& env;
  Installation installation;

  platform::fs::FileSystem& fs() const { return *env.fs; }
  const platform::fs::PathMap& paths() const { return env.fs->paths(); }
  const platform::os::Clock& clock() const { return *env.clock; }
  const layout::Settings& settings() const { return env.settings; }
  const layout::Years& years() const { return env.years; }
  int busy_timeout_ms() const { return env.busy_timeout_ms; }
};

}  // namespace riapri::operation
