#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "support/archive_sql.h"
#include "support/installation_fixture.h"
#include "window/form.h"
#include "window/scripted_shell.h"

namespace riapri::test {

// One company (Azienda_1) with a generated closing-year archive and a
// new-year archive copied from it, a form whose PercorsoBase and PercorsoMdw
// point at them, and a scripted shell. The carry-over tests empty and fill
// the tables they need through old_sql() / new_sql().
class CarryFixture {
 public:
  CarryFixture();

  window::Form& form() { return *form_; }
  window::ScriptedShell shell;

  const std::filesystem::path& closing_archive() const { return closing_; }
  const std::filesystem::path& new_archive() const { return new_; }

  // Direct SQLite access for setting up and checking.
  ArchiveSql& old_sql() { return *old_sql_; }
  ArchiveSql& new_sql() { return *new_sql_; }

  // A connection of the data layer to an archive of Azienda_1.
  std::unique_ptr<platform::db::Connection> connect(int year);

  // Messages shown so far, as "text" lines.
  std::vector<std::string> message_texts() const;

 private:
  InstallationFixture install_;
  std::filesystem::path closing_, new_;
  std::unique_ptr<window::Form> form_;
  std::unique_ptr<ArchiveSql> old_sql_, new_sql_;
};

}  // namespace riapri::test
