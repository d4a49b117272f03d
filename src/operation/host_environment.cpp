/*
 * Layers the settings a program runs with and builds the host environment its operations read.
 * HostEnvironment owns the file system, clock and version source, and its Environment only points
 * at them, so each Context built on it must not outlive the object.
 */
#include "operation/host_environment.h"

namespace riapri::operation {

layout::Settings program_settings(const std::optional<std::filesystem::path>& config,
                                  const std::vector<std::pair<std::string, std::string>>& drives) {
  layout::Settings settings = layout::Settings::load(config);
  // Appended after whatever the loaded settings already map.
  settings.drives.insert(settings.drives.end(), drives.begin(), drives.end());
  return settings;
}

HostEnvironment::HostEnvironment(layout::Settings settings, std::optional<int> closing_year,
                                 const platform::os::Clock* clock)
    : fs_(platform::fs::make_host_file_system(settings.path_map())) {
  environment_.fs = fs_.get();
  environment_.clock = clock ? clock : &system_clock_;
  environment_.version = &version_;
  // Moved only here: fs_ was already built from this same path map in the initialiser list.
  environment_.settings = std::move(settings);
  if (closing_year) environment_.years.closing = *closing_year;
}

}  // namespace riapri::operation
