#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layout/settings.h"
#include "operation/context.h"
#include "platform/fs/file_system.h"
#include "platform/os/clock.h"
#include "platform/os/windows_version.h"

namespace riapri::operation {

// The settings a program runs with: the default settings file, then `config`
// when given, then the environment variables, then the `drives` given on the
// command line (prefix, host folder), which come last and so win. Throws
// platform::Error for a settings file that cannot be read or is malformed,
// or for missing credentials.
layout::Settings program_settings(const std::optional<std::filesystem::path>& config,
                                  const std::vector<std::pair<std::string, std::string>>& drives);

// The environment of a program on this machine, and the parts it points to:
// the host file system over the settings' drive map, the host's Windows
// version and a clock, the system clock unless `clock` is given (a test's).
// So every environment a program hands to an operation has a file system
// and a clock. Not copyable: `environment()` points into it.
class HostEnvironment {
 public:
  // Throws platform::Error when the drive map cannot be used.
  HostEnvironment(layout::Settings settings, std::optional<int> closing_year,
                  const platform::os::Clock* clock = nullptr);
  HostEnvironment(const HostEnvironment&) = delete;
  HostEnvironment& operator=(const HostEnvironment&) = delete;

  const Environment& environment() const { return environment_; }

 private:
  const platform::os::SystemClock system_clock_;
  const platform::os::HostVersionSource version_;
  std::unique_ptr<platform::fs::FileSystem> fs_;
  Environment environment_;
};

}  // namespace riapri::operation
