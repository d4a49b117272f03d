#include "verify/archive_pair.h"

#include <filesystem>

#include "layout/installation_layout.h"
#include "platform/fs/file_system.h"
#include "platform/fs/host.h"
#include "platform/os/error.h"

namespace riapri::verify::detail {

namespace {

// Runs `open`; its failure names the archive `path` (a Windows path) and,
// where one stands beside it, the journal or WAL an interrupted write left.
template <typename Open>
void naming(const operation::Context& context, const std::string& path, Open&& open) {
  try {
    open();
  } catch (const platform::Error& e) {
    std::string why = e.description();
    for (const char* suffix : {"-journal", "-wal"}) {
      std::filesystem::path left = context.paths().to_host(path);
      left += suffix;
      if (context.fs().host().status(left).exists()) {
        why += "; " + fill_in(tr("{1} stands beside it, left by a write that did not end: the "
                                 "archive's next open for writing settles it"),
                              {left.filename().string()});
        break;
      }
    }
    throw platform::Error(e.number(),
                          fill_in(tr("the archive {1} cannot be opened: {2}"), {path, why}));
  }
}

}  // namespace

CompanyArchives::CompanyArchives(const operation::Context& context, int n, db::Mode mode)
    : connection(context.paths()) {
  const auto& years = context.years();
  const auto& settings = context.settings();
  const std::string folder = layout::company_folder_name(n);
  const std::string& base = context.installation.base;
  // The closing-year archive is opened on its own first, so that its
  // workgroup and format are checked as for any other open.
  const std::string closing_path = layout::archive_path(base, n, years.closing);
  const std::string new_path = layout::archive_path(base, n, years.next());
  naming(context, closing_path, [&] {
    db::Connection old_year(context.paths(), context.busy_timeout_ms());
    old_year.set_mode(mode);
    old_year.open(layout::company_connection_string(settings, base, folder, years.closing,
                                                    context.installation.workgroup_folder));
    old_year.close();
  });
  new_year_string = layout::company_connection_string(settings, base, folder, years.next(),
                                                      context.installation.workgroup_folder);
  closing_host = context.paths().to_host(closing_path).string();
  connection.set_mode(mode);
  naming(context, new_path, [&] { connection.open(new_year_string); });
  naming(context, closing_path, [&] { connection.attach_read_only(closing_host, kOld); });
}

}  // namespace riapri::verify::detail
