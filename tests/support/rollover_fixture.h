#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "installation/generator.h"
#include "support/faulty_file_system.h"
#include "support/fixed_clock.h"
#include "support/fixed_version_source.h"
#include "support/temp_dir.h"
#include "window/form.h"
#include "window/scripted_shell.h"

namespace riapri::test {

// A generated installation in a temporary folder standing for drive C:, with
// test credentials, a clock fixed on 5 March 2024 10:00 and Windows 7, and a
// window model over it with a scripted shell.
class RolloverFixture {
 public:
  // Small archives for companies 1 and 3 under c:\Program files\Zerbix...
  static installation::Options default_options();

  explicit RolloverFixture(installation::Options options = default_options());

  // A fresh window model after its load step.
  window::Form& load();

  // The host path of a Windows path.
  std::filesystem::path host(std::string_view windows_path) const;
  // Host path of company n's archive of `year`.
  std::filesystem::path archive(int n, int year) const;
  std::filesystem::path year_folder(int n, int year) const;

  TempDir dir;
  layout::Settings settings;
  installation::Installation installation;
  FaultyFileSystem* fs = nullptr;  // owned by fs_owner
  platform::os::FixedClock clock{{2024, 3, 5, 10, 0, 0}};
  platform::os::FixedVersionSource version{{2, 6, 1}};
  // How long the operations wait for a lock a test holds.
  int busy_timeout_ms = platform::db::kDefaultBusyTimeoutMs;
  std::unique_ptr<window::Form> form;
  window::ScriptedShell shell;

 private:
  std::unique_ptr<platform::fs::FileSystem> fs_owner_;
};

// Test credentials of the generated workgroup files (never the product's).
layout::Settings test_settings(const std::filesystem::path& drive_c);

}  // namespace riapri::test
