#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "layout/installation_layout.h"
#include "operation/context.h"
#include "platform/db/variant.h"

namespace riapri::platform::db {
class Connection;
class Recordset;
}  // namespace riapri::platform::db

namespace riapri::run {

// Where the person running riapri says the installation is: the data source
// (LOCAL or SERVER), the Arvex folder instead of the product's, and the
// programs folder the load step named from the Windows version.
struct InstallationChoice {
  layout::Source source = layout::Source::Local;
  bool arvex = false;
  std::string programs_folder;
};

// The first row of the product's system database ("select * from system"),
// opened read-only. Throws platform::Error when the database cannot be
// opened or has no row.
class SystemRow {
 public:
  explicit SystemRow(const operation::Environment& env);
  ~SystemRow();

  // The row's field Percorso with Source::Server (Null when the field is
  // Null), Empty with Source::Local: only SERVER uses it, so a system table
  // without that column does not stop a LOCAL run.
  platform::db::Variant percorso(layout::Source source) const;

 private:
  std::unique_ptr<platform::db::Connection> connection_;
  std::unique_ptr<platform::db::Recordset> row_;
};

// Where the installation lives by the rules of the run: the base folder from
// the choice and the presence of "C:\Program Files (x86)" (with SERVER:
// `percorso` as text, verbatim), the workgroup folder from that presence
// alone. Throws for a Null `percorso` with SERVER.
operation::Installation installation_for(const operation::Environment& env,
                                         const InstallationChoice& choice,
                                         const platform::db::Variant& percorso);

// Both of the above: reads the system row and settles the installation.
operation::Installation settle_installation(const operation::Environment& env,
                                            const InstallationChoice& choice);

using layout::installation_lock_file;

}  // namespace riapri::run
