#include "archive/company_discovery.h"

#include <exception>
#include <filesystem>

#include "layout/installation_layout.h"
#include "operation/observer.h"
#include "platform/fs/file_system.h"
#include "platform/fs/host.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::archive {

int Companies::count() const {
  int n = 0;
  for (const std::string& archive : archives) n += archive.empty() ? 0 : 1;
  return n;
}

namespace {

// Why company n's closing-year archive may be there unseen: its company
// folder or its closing-year folder exists but cannot be listed. "" when
// neither hides anything.
std::string hidden_archive(const operation::Context& context, int n, int closing) {
  platform::fs::Host& host = context.fs().host();
  const std::string year = layout::year_folder_source(context.installation.base, n, closing);
  const std::string company = year.substr(0, year.find_last_of('\\'));
  for (const std::string& folder : {company, year}) {
    const std::filesystem::path on_host = context.paths().to_host(folder);
    const platform::fs::EntryStatus st = host.status(on_host, true);
    if (st.type == platform::fs::EntryType::Unseen || (st.is_folder() && !host.list(on_host))) {
      return fill_in(tr("the folder {1} cannot be listed"), {folder});
    }
    if (!st.is_folder()) return "";
  }
  return "";
}

}  // namespace

Companies discover_companies(const operation::Context& context, operation::Observer& observer) {
  Companies companies;
  const int closing = context.years().closing;
  try {
    // A data folder that cannot be reached at all is one failure, not ten.
    context.paths().to_host(layout::data_folder(context.installation.base));
  } catch (const std::exception& e) {
    companies.failed = true;
    observer.failed(operation::failure_of(e, kDiscoveryProcedure));
    return companies;
  }
  for (int n = 1; n < static_cast<int>(companies.archives.size()); ++n) {
    const auto slot = static_cast<std::size_t>(n);
    try {
      std::string path = layout::archive_path(context.installation.base, n, closing);
      if (!context.fs().dir(path, platform::fs::kAttrNormal).empty()) {
        companies.archives[slot] = std::move(path);
        continue;
      }
      if (std::string hidden = hidden_archive(context, n, closing); !hidden.empty()) {
        throw platform::Error(platform::err::kPermissionDenied, hidden);
      }
    } catch (const std::exception& e) {
      // This company alone is passed over; the others are still looked for.
      std::string trouble = operation::error_description(e);
      // (push_back: g++ 12 -O3 reports a false overlap for assigning "?")
      if (trouble.empty()) trouble.push_back('?');
      companies.trouble[slot] = std::move(trouble);
      companies.archives[slot].clear();
      companies.failed = true;
      observer.failed(operation::failure_of(e, kDiscoveryProcedure));
    }
  }
  return companies;
}

}  // namespace riapri::archive
