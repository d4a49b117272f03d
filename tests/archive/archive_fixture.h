#pragma once

#include <filesystem>
#include <optional>

#include "operation/context.h"
#include "support/rollover_fixture.h"
#include "window/form_observer.h"

namespace riapri::archive::testing {

// A generated installation, settled as the run leaves it before the phases,
// and the window model over it: an operation's reports go to the form and
// the scripted shell, so that what the window shows of them is checked too.
class ArchiveFixture : public test::RolloverFixture {
 public:
  explicit ArchiveFixture(installation::Options options = default_options())
      : RolloverFixture(std::move(options)) {
    load();
    observer_.emplace(*form, shell);
  }

  // An operation's context on the installation.
  operation::Context context() const {
    return {form->env(), {installation.percorso_base, installation.percorso_mdw}};
  }
  window::FormObserver<>& observer() { return *observer_; }

  // Copies company n's closing-year folder to its new-year folder.
  void copy_to_new_year(int n) {
    std::filesystem::copy(year_folder(n, 2023), year_folder_new(n),
                          std::filesystem::copy_options::recursive);
  }
  std::filesystem::path year_folder_new(int n) const {
    return year_folder(n, 2023).parent_path() / "2024";
  }

 private:
  std::optional<window::FormObserver<>> observer_;
};

}  // namespace riapri::archive::testing
