#include "run/installation.h"

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/fs/file_system.h"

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
  return {layout::installation_base(choice.source, choice.arvex, x86, choice.programs_folder,
                                    server_root),
          layout::workgroup_file(x86, choice.programs_folder)};
}

operation::Installation settle_installation(const operation::Environment& env,
                                            const InstallationChoice& choice) {
  return installation_for(env, choice, SystemRow(env).percorso(choice.source));
}

}  // namespace riapri::run
