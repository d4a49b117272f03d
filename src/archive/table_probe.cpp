#include "archive/table_probe.h"

#include <exception>
#include <memory>

#include "platform/db/recordset.h"
#include "platform/db/text.h"
#include "platform/fs/case_fold.h"

namespace riapri::archive {

bool table_exists(platform::db::Connection& connection, std::string_view table) {
  namespace db = platform::db;
  if (connection.state() != 1) return false;
  bool found = false;
  std::unique_ptr<db::Recordset> schema;
  try {
    schema = connection.open_schema_tables();
    const std::string wanted = db::trim(table);
    // The first row is read before any end test: an empty catalogue fails
    // here and answers false.
    schema->move_first();
    do {
      if (platform::fs::same_name(db::trim(schema->field("Table_name").to_text()), wanted)) {
        found = true;
      }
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
