#include "archive/company_discovery.h"

#include <exception>

#include "layout/installation_layout.h"
#include "platform/fs/file_system.h"

namespace riapri::archive {

int Companies::count() const {
  int n = 0;
  for (const std::string& archive : archives) n += archive.empty() ? 0 : 1;
  return n;
}

Companies discover_companies(const operation::Context& context, operation::Observer& observer) {
  Companies companies;
  try {
    const int closing = context.years().closing;
    for (int n = 1; n < static_cast<int>(companies.archives.size()); ++n) {
      std::string path = layout::archive_path(context.installation.base, n, closing);
      if (!context.fs().dir(path, platform::fs::kAttrNormal).empty()) {
        companies.archives[static_cast<std::size_t>(n)] = std::move(path);
      }
    }
  } catch (const std::exception& e) {
    companies.failed = true;
    observer.failed(operation::failure_of(e, kDiscoveryProcedure));
  }
  return companies;
}

}  // namespace riapri::archive
