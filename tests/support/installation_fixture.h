#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "installation/generator.h"
#include "layout/settings.h"
#include "platform/fs/file_system.h"
#include "support/fixed_clock.h"
#include "support/fixed_version_source.h"
#include "support/temp_dir.h"
#include "window/form.h"

namespace riapri::test {

// The Jet credentials of the shipped default settings file, and no drives.
// Generated installations use them, so the program's own settings open them.
layout::Settings shipped_credentials();

// A small installation generated in a fresh temporary folder, and the
// environment the program's operations need to work on it:
// - settings: the installation's credentials, drive C: mapped to the folder;
// - a FixedClock at 15/03 of the new year, 10:00:00 (inside the date gate);
// - a FixedVersionSource answering platform 2, version 6.2 ("Windows Vista",
//   programs folder "Program files", as the generator's default layout).
//
//   InstallationFixture f;                        // companies 1, 3, 7
//   InstallationFixture g([](auto& o) { o.companies = {2}; o.sizes.articles = 3; });
//   window::Form form(f.environment());
//
// The fixture must outlive every Form built on its environment: the
// environment points at the fixture's file system, clock and version source.
class InstallationFixture {
 public:
  using Tweak = std::function<void(installation::Options&)>;
  explicit InstallationFixture(const Tweak& tweak = {});

  // The folder standing for drive C:.
  const std::filesystem::path& drive_c() const { return drive_c_; }
  const installation::Options& options() const { return options_; }
  const installation::Installation& installation() const { return installation_; }

  // A fresh environment on this installation (closing year as generated).
  window::Environment environment();

  platform::fs::FileSystem& fs() { return *fs_; }
  platform::os::FixedClock& clock() { return clock_; }

 private:
  TempDir dir_;
  std::filesystem::path drive_c_;
  installation::Options options_;
  installation::Installation installation_;
  std::unique_ptr<platform::fs::FileSystem> fs_;
  platform::os::FixedClock clock_;
  platform::os::FixedVersionSource version_;
};

}  // namespace riapri::test
