#include "run/installation.h"

#include "layout/installation_layout.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/fs/file_system.h"
#include "platform/fs/folder_path.h"
#include "platform/os/error.h"

namespace riapri::run {

namespace db = platform::db;

SystemRow::SystemRow(const operation::Environment& env)
    : connection_(std::make_unique<db::Connection>(env.fs->paths())),
      row_(std::make_unique<db::Recordset>()) {
  connection_->set_mode(db::Mode::Read);  // the product's database is only read
  connection_->open(layout::system_connection_string(env.settings));
  row_->open("select * from system", *connection_, db::CursorType::Keyset, db::LockType::ReadOnly,
             db::CommandKind::Text);
  row_->move_first();
}

SystemRow::~SystemRow() = default;

db::Variant SystemRow::percorso(layout::Source source) const {
  return source == layout::Source::Local ? db::Variant() : row_->field("Percorso");
}

operation::Installation installation_for(const operation::Environment& env,
                                         const InstallationChoice& choice,
                                         const db::Variant& percorso) {
  const bool x86 = !env.fs->dir(layout::kProgramFilesX86, platform::fs::kAttrDirectory).empty();
  const std::string server_root =
      choice.source == layout::Source::Server ? percorso.to_text() : std::string();
  operation::Installation installation{
      layout::installation_base(choice.source, choice.arvex, x86, choice.programs_folder,
                                server_root),
      layout::workgroup_file(x86, choice.programs_folder)};
  // From here on no link below its data folder is followed on the way to a
  // folder riapri writes in, whichever path the work takes.
  try {
    platform::fs::guard_data_folder(
        env.fs->paths().to_host(layout::data_folder(installation.base)));
  } catch (const platform::Error&) {
    // A base the drives do not map holds nothing to write; the work fails
    // where it names it.
  }
  return installation;
}

operation::Installation settle_installation(const operation::Environment& env,
                                            const InstallationChoice& choice) {
  return installation_for(env, choice, SystemRow(env).percorso(choice.source));
}

}  // namespace riapri::run
