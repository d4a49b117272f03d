/*
 * Generates a one-company installation with tiny table sizes and copies its closing-year archive
 * into a folder named for the next year. It marks the copy as set up, then opens raw SQLite
 * handles on both archives. The Form must exist before connect(), which uses its paths, settings
 * and clock. The data-layer connection is closed before the SQLite handles are opened.
 */
#include "support/carry_fixture.h"

#include "layout/installation_layout.h"
#include "operation/new_year_mark.h"
#include "window/carry_over_adapter.h"

namespace riapri::test {

CarryFixture::CarryFixture()
    : install_([](installation::Options& o) {
        o.companies = {1};
        o.sizes.articles = 4;
        o.sizes.warehouse_movements = 8;
        o.sizes.accounting_movements = 6;
        o.sizes.open_items = 3;
        o.sizes.schedule_entries = 2;
        o.sizes.document_rows = 1;
      }) {
  closing_ = install_.installation().closing_archives.at(0);
  // This goes two levels up from the archive file, then into a folder named for the closing year
  // plus one, so closing 2023 gives a sibling "2024".
  const std::filesystem::path year_folder =
      closing_.parent_path().parent_path() / std::to_string(install_.options().closing_year + 1);
  std::filesystem::create_directories(year_folder);
  new_ = year_folder / closing_.filename();
  // With the default copy options, copy_file throws if the destination already exists. The fresh
  // temporary folder keeps it absent.
  std::filesystem::copy_file(closing_, new_);

  form_ = std::make_unique<window::Form>(install_.environment());
  form_->PercorsoBase = install_.installation().percorso_base;
  form_->PercorsoMdw = install_.installation().percorso_mdw;
  {
    // Set up as a run leaves it: the carry-overs write only into such an
    // archive.
    auto next = connect(install_.options().closing_year + 1);
    operation::mark_set_up(*next, install_.options().closing_year + 1, form_->env().clock->now());
    next->close();
  }
  old_sql_ = std::make_unique<ArchiveSql>(closing_);
  new_sql_ = std::make_unique<ArchiveSql>(new_);
}

operation::Context CarryFixture::context() const { return form_->context(); }

// This opens Azienda_1's archive for `year` through the form's path map and settings. The caller
// owns the connection and closes it.
std::unique_ptr<platform::db::Connection> CarryFixture::connect(int year) {
  auto c = std::make_unique<platform::db::Connection>(form_->paths());
  c->open(layout::company_connection_string(form_->env().settings, form_->PercorsoBase, "Azienda_1",
                                            year, form_->PercorsoMdw));
  return c;
}

// The texts come back in the order the shell recorded them.
std::vector<std::string> CarryFixture::message_texts() const {
  std::vector<std::string> out;
  for (const auto& m : shell.messages) out.push_back(m.text);
  return out;
}

}  // namespace riapri::test
