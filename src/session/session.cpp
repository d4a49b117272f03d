/*
 * Turns the parsed command line into options, reads the settings with the command-line drives
 * appended, and builds the session whose environment the operations share. The constructor points
 * the environment at the session's own file system, clock and version source, so those pointers
 * are valid only while the session lives. The other methods read that environment: choice() names
 * the installation, missing_installation() checks that it is on disk, and settle() and lock() hand
 * it to the run and lock helpers.
 */
#include "session/session.h"

#include <exception>

#include "layout/windows_version.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "session/installation_lock.h"
#include "session/years.h"

namespace riapri::session {

Options options_of(const CommandLine& line) {
  Options options;
  options.config = line.config;
  options.drives = line.drives;
  if (line.source)
    options.source = *line.source == 1 ? layout::Source::Server : layout::Source::Local;
  options.arvex = line.arvex;
  options.closing_year = line.closing_year;
  return options;
}

layout::Settings program_settings(platform::fs::Host& host,
                                  const std::optional<std::filesystem::path>& config,
                                  const std::vector<std::pair<std::string, std::string>>& drives) {
  layout::Settings settings = layout::Settings::load(host, config);
  settings.drives.insert(settings.drives.end(), drives.begin(), drives.end());
  return settings;
}

Session::Session(const Options& options, platform::fs::Host& host, const platform::os::Clock* clock)
    : Session(program_settings(host, options.config, options.drives), options, host, clock) {}

Session::Session(layout::Settings settings, const Options& options, platform::fs::Host& host,
                 const platform::os::Clock* clock)
    : fs_(platform::fs::make_host_file_system(settings.path_map(), host)), options_(options) {
  environment_.fs = fs_.get();
  // A null clock falls back to the member system clock, which lives as long as the environment
  // that points at it.
  environment_.clock = clock ? clock : &system_clock_;
  environment_.version = &version_;
  environment_.busy_timeout_ms = options.busy_timeout_ms;
  // The years are settled before `settings` is moved into the environment, because
  // settings.closing_year is read here and not after the move.
  environment_.years =
      years_in_use(options.closing_year, settings.closing_year, environment_.clock->now());
  // True only when neither the command line nor the settings fixed the closing year, so the years
  // were derived from today's date.
  environment_.years_follow_date = !options.closing_year && !settings.closing_year;
  environment_.settings = std::move(settings);
}

DateGate Session::date_gate() const { return session::date_gate(clock().now(), years()); }

run::InstallationChoice Session::choice() const {
  return {options_.source.value_or(layout::Source::Local), options_.arvex,
          layout::cartella_programmi(*environment_.version)};
}

std::string Session::host_text(const std::string& windows_path) const {
  try {
    // to_host can throw for a path the drive map cannot settle; the Windows text is returned
    // unchanged then.
    return paths().to_host(windows_path).string();
  } catch (const std::exception&) {
    return windows_path;
  }
}

std::string Session::missing_installation(const run::InstallationChoice& choice) const {
  auto& fs = *environment_.fs;
  bool x86 = false;
  try {
    // x86 holds when listing the 32-bit programs folder as a directory gives at least one entry.
    x86 = !fs.dir(layout::kProgramFilesX86, platform::fs::kAttrDirectory).empty();
  } catch (const std::exception&) {
    x86 = false;  // the drive folder itself is missing: told below
  }
  const bool local = choice.source == layout::Source::Local;
  // The base is always computed as Local, and arvex counts only with Local. With Server the
  // product folder is looked for on this machine.
  const std::string base = layout::installation_base(layout::Source::Local, choice.arvex && local,
                                                     x86, choice.programs_folder, "");
  // With SERVER the data live where the system database says; the product
  // itself must still be installed here.
  const std::string wanted = local ? layout::data_folder(base) : base.substr(0, base.size() - 1);
  bool found = false;
  try {
    found = fs.folder_exists(wanted);
  } catch (const platform::Error& e) {
    // A path that cannot be settled (folder names that differ only in case)
    // is its own error, not a missing installation.
    if (e.number() != platform::err::kPathNotFound && e.number() != platform::err::kFileNotFound) {
      throw;
    }
  }
  if (found) return {};
  std::string root = host_text("C:\\");
  // The drive root is shown as its host folder without a trailing slash, unless that folder is the
  // single character "/".
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  return fill_in(tr("no installation of the product under {1}: looked for {2}"),
                 {root, host_text(wanted)});
}

operation::Installation Session::settle(const run::InstallationChoice& choice) const {
  return run::settle_installation(environment_, choice);
}

std::string Session::lock(const operation::Installation& installation,
                          platform::fs::InstallationLock& lock, bool pending_allowed) const {
  return lock_installation(*environment_.fs, installation, lock, pending_allowed);
}

}  // namespace riapri::session
