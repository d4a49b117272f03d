/*
 * Generates an installation from the shipped credentials plus the caller's tweak. It then builds a
 * file system that maps C: to the fixture's folder and moves the clock into the new year.
 * environment() hands out pointers to these members.
 */
#include "support/installation_fixture.h"

#include "support/faulty_host.h"

namespace riapri::test {

layout::Settings shipped_credentials() {
  layout::Settings s;
  // The programs never read the source tree; the tests name its file.
  s.read_file(machine_host(), std::filesystem::path(RIAPRI_SOURCE_DIR) / "config" / "riapri.conf");
  s.drives.clear();
  return s;
}

InstallationFixture::InstallationFixture(const Tweak& tweak)
    : drive_c_(dir_.path() / "drive_c"),
      clock_(platform::os::LocalDateTime{}),
      version_(platform::os::VersionInfo{2, 6, 2}) {
  options_.drive_c = drive_c_;
  options_.settings = shipped_credentials();
  options_.sizes = installation::Sizes{};
  if (tweak) tweak(options_);
  // This is reassigned after the tweak, so a tweak cannot move the installation out of the
  // fixture's folder.
  options_.drive_c = drive_c_;
  installation_ = installation::generate(options_);

  // The C: mapping is added only after generation and is what environment() copies.
  options_.settings.drives = {{"C:", drive_c_.string()}};
  platform::fs::PathMap paths;
  paths.map("C:", drive_c_);
  fs_ = platform::fs::make_host_file_system(std::move(paths));
  // The clock is set after generation, so closing year 2025 gives 15/03/2026 10:00:00.
  clock_.set({options_.closing_year + 1, 3, 15, 10, 0, 0});
}

window::Environment InstallationFixture::environment() {
  window::Environment env;
  env.fs = fs_.get();
  env.clock = &clock_;
  env.version = &version_;
  env.settings = options_.settings;
  env.years.closing = options_.closing_year;
  return env;
}

}  // namespace riapri::test
