#pragma once

#include <filesystem>

#include "support/rollover_fixture.h"

namespace riapri::archive::testing {

// A generated installation whose window model has its paths settled, as the
// run leaves them before the phases.
class ArchiveFixture : public test::RolloverFixture {
 public:
  explicit ArchiveFixture(installation::Options options = default_options())
      : RolloverFixture(std::move(options)) {
    load();
    form->PercorsoBase = installation.percorso_base;
    form->PercorsoMdw = installation.percorso_mdw;
  }

  // Copies company n's closing-year folder to its new-year folder.
  void copy_to_new_year(int n) {
    std::filesystem::copy(year_folder(n, 2023), year_folder_new(n),
                          std::filesystem::copy_options::recursive);
  }
  std::filesystem::path year_folder_new(int n) const {
    return year_folder(n, 2023).parent_path() / "2024";
  }
};

}  // namespace riapri::archive::testing
