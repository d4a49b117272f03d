/*
 * Reads one company's name from the AZIENDE register of an open archive with a single read-only,
 * forward-only query, and gives "" when there is no row or no name.
 */
#include "accounting/company_register.h"

#include "platform/db/recordset.h"

namespace riapri::accounting {

namespace db = platform::db;

std::string company_name(db::Connection& connection, const std::string& company_folder) {
  db::Recordset company;
  // The folder text is bound as a parameter, not joined into the SQL, so any quote in it cannot
  // change the statement.
  company.open("select Ragione_Sociale1 from AZIENDE where ID_Azienda = ?", connection,
               db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
               {db::Variant(company_folder)});
  if (!company.eof()) {
    const db::Variant name = company.field("Ragione_Sociale1");
    // A Null name is caught here, so the caller gets "" rather than whatever text Null converts
    // to.
    if (!name.is_null()) return name.to_text();
  }
  return "";
}

}  // namespace riapri::accounting
