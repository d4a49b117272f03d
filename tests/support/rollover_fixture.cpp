/*
 * Generates a two-company installation under fixed test credentials and wraps a host file system
 * in a FaultyFileSystem. `fs` keeps a raw pointer so tests can arm faults, while fs_owner_ owns
 * the object. load() builds a Form on a fresh environment and runs load_form. The path helpers
 * translate Windows paths through the same drive map.
 */
#include "support/rollover_fixture.h"

#include "layout/installation_layout.h"
#include "window/load_step.h"

namespace riapri::test {

layout::Settings test_settings(const std::filesystem::path& drive_c) {
  layout::Settings s;
  s.jet_user = "Collaudo";
  s.jet_password = "prova-Collaudo-1";
  s.drives.emplace_back("C:", drive_c.string());
  return s;
}

installation::Options RolloverFixture::default_options() {
  installation::Options o;
  o.companies = {1, 3};
  o.sizes.articles = 5;
  o.sizes.warehouse_movements = 30;
  o.sizes.accounting_movements = 10;
  o.sizes.open_items = 3;
  o.sizes.schedule_entries = 10;
  o.sizes.document_rows = 4;
  return o;
}

// The caller's drive_c and settings are overwritten, so every fixture lives in its own temporary
// folder.
RolloverFixture::RolloverFixture(installation::Options options) {
  const auto drive_c = dir.path() / "drive_c";
  std::filesystem::create_directories(drive_c);
  settings = test_settings(drive_c);
  options.drive_c = drive_c;
  options.settings = settings;
  installation = installation::generate(options);
  // path_map comes from the test settings, whose only drive maps C: to drive_c.
  auto faulty =
      std::make_unique<FaultyFileSystem>(platform::fs::make_host_file_system(settings.path_map()));
  fs = faulty.get();
  fs_owner_ = std::move(faulty);
}

// Each call replaces `form` and destroys the previous one. The settings and busy_timeout_ms are
// copied at call time, so change them before loading.
window::Form& RolloverFixture::load() {
  window::Environment env;
  env.fs = fs_owner_.get();
  env.clock = &clock;
  env.version = &version;
  env.settings = settings;
  env.busy_timeout_ms = busy_timeout_ms;
  form = std::make_unique<window::Form>(std::move(env));
  window::load_form(*form);
  return *form;
}

std::filesystem::path RolloverFixture::host(std::string_view windows_path) const {
  return fs_owner_->paths().to_host(windows_path);
}

// Builds the Windows path from the installation's percorso_base for `n` and `year`, then maps it
// to a host path through the drive map.
std::filesystem::path RolloverFixture::archive(int n, int year) const {
  return host(layout::archive_path(installation.percorso_base, n, year));
}

std::filesystem::path RolloverFixture::year_folder(int n, int year) const {
  return host(layout::year_folder_source(installation.percorso_base, n, year));
}

}  // namespace riapri::test
