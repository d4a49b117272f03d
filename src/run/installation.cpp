#include "run/installation.h"

#include "layout/installation_layout.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/fs/file_system.h"

namespace riapri::run {

namespace db = platform::db;

db::Variant percorso_for_source(const window::Form& form, db::Recordset& system) {
  return form.cmbSorgente_index == 0 ? db::Variant() : system.field("Percorso");
}

db::Variant read_system_percorso(window::Form& form) {
  db::Connection connection(form.paths());
  connection.set_mode(db::Mode::Read);  // the product's database is only read
  connection.open(layout::system_connection_string(form.env().settings));
  db::Recordset system;
  system.open("select * from system", connection, db::CursorType::Keyset, db::LockType::ReadOnly,
              db::CommandKind::Text);
  system.move_first();
  return percorso_for_source(form, system);
}

void apply_installation(window::Form& form, const db::Variant& percorso) {
  const bool x86 = !form.fs().dir(layout::kProgramFilesX86, platform::fs::kAttrDirectory).empty();
  const auto source = form.cmbSorgente_index == 0 ? layout::Source::Local : layout::Source::Server;
  const std::string server_root =
      source == layout::Source::Server ? percorso.to_text() : std::string();
  form.PercorsoBase = layout::installation_base(source, form.chkArvex.value == 1, x86,
                                                form.CartellaProgrammi, server_root);
  form.PercorsoMdw = layout::workgroup_file(x86, form.CartellaProgrammi);
}

void settle_installation(window::Form& form) {
  apply_installation(form, read_system_percorso(form));
}

std::string installation_lock_file(std::string_view percorso_base) {
  std::string file(percorso_base);
  if (!file.empty() && file.back() != '\\' && file.back() != '/') file += '\\';
  return file + "riapri.lock";
}

}  // namespace riapri::run
