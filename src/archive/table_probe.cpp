#include "archive/table_probe.h"

#include <exception>
#include <memory>

#include "platform/db/recordset.h"
#include "platform/db/text.h"

namespace riapri::archive {

bool gEsistenza_Tabella(platform::db::Connection& Connessione, std::string_view NomeTabella) {
  namespace db = platform::db;
  if (Connessione.state() != 1) return false;
  bool found = false;
  std::unique_ptr<db::Recordset> schema;
  try {
    schema = Connessione.open_schema_tables();
    const std::string wanted = db::to_upper(db::trim(NomeTabella));
    // The first row is read before any end test: an empty catalogue fails
    // here and answers false.
    schema->move_first();
    do {
      if (db::trim(db::to_upper(schema->field("Table_name").to_text())) == wanted) found = true;
      schema->move_next();
    } while (!schema->eof());
  } catch (const std::exception&) {
    return false;
  }
  try {
    schema->close();
  } catch (const std::exception&) {
    // The answer is settled already.
  }
  return found;
}

}  // namespace riapri::archive
