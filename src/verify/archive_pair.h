#pragma once

#include <string>

#include "operation/context.h"
#include "verify/query.h"

namespace riapri::verify::detail {

// Company n's two archives on one read-only connection: the new year's as
// the main schema, the closing year's attached as kOld.
class CompanyArchives {
 public:
  // Opens the closing-year archive on its own, then the new year's with the
  // closing year's attached; a failure names the archive that failed.
  CompanyArchives(const operation::Context& context, int n, db::Mode mode);

  db::Connection connection;
  std::string new_year_string;
  std::string closing_host;
};

}  // namespace riapri::verify::detail
