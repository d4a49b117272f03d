#pragma once

#include <string>
#include <string_view>

#include "platform/db/recordset.h"
#include "platform/db/variant.h"
#include "window/form.h"

namespace riapri::run {

// Opens the product's system database read-only and returns the field
// Percorso of the first row of "select * from system" when cmbSorgente shows
// SERVER (Null when the field is Null), Empty with LOCAL. Throws
// platform::Error when the database cannot be opened or has no row.
platform::db::Variant read_system_percorso(window::Form& form);

// The field Percorso of the current row of `system` when cmbSorgente shows
// SERVER, else Empty: only SERVER uses it, so a system table without that
// column does not stop a LOCAL run.
platform::db::Variant percorso_for_source(const window::Form& form,
                                          platform::db::Recordset& system);

// Settles PercorsoBase from cmbSorgente, chkArvex and the presence of
// "C:\Program Files (x86)" (with SERVER: `percorso` as text, verbatim), and
// PercorsoMdw from that presence alone. Throws for a Null `percorso` with
// SERVER.
void apply_installation(window::Form& form, const platform::db::Variant& percorso);

// Both of the above: where the installation lives, by the rules of the run.
void settle_installation(window::Form& form);

// The installation lock file: PercorsoBase + "riapri.lock", beside the data
// folder rather than in it, so that putting back a safety copy in place of
// "dati" never moves it.
std::string installation_lock_file(std::string_view percorso_base);

}  // namespace riapri::run
