#include "operation/company_archive.h"

#include <filesystem>

#include "layout/installation_layout.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::operation {

std::string company_archive(const Context& context, int company, int year) {
  return layout::company_connection_string(context.settings(), context.installation.base,
                                           layout::company_folder_name(company), year,
                                           context.installation.workgroup_folder);
}

namespace {

// The new-year archive is written: never through a link, neither the
// archive itself nor a folder between it and the data folder (which may be
// one, the plan's to accept).
void refuse_links_to(const Context& context, int company, int year) {
  const auto& paths = context.paths();
  platform::fs::Host& host = context.fs().host();
  const std::string& base = context.installation.base;
  const std::filesystem::path data = paths.to_host(layout::data_folder(base)).lexically_normal();
  const std::string archive = layout::archive_path(base, company, year);
  // The data folder itself may be a link, where root or the installation
  // folder's owner made it.
  const platform::fs::EntryStatus link = host.status(data);
  if (link.is_link() && link.owner != 0 &&
      link.owner != host.status(data.parent_path(), true).owner) {
    throw platform::Error(
        platform::err::kPathFileAccess,
        fill_in(tr("the archive {1} is reached through the symbolic link {2}: riapri never "
                   "writes through one"),
                {archive, data.string()}));
  }
  for (std::filesystem::path at = paths.to_host(archive).lexically_normal();
       at.has_relative_path() && at.native().size() > data.native().size(); at = at.parent_path()) {
    if (host.status(at).is_link()) {
      throw platform::Error(
          platform::err::kPathFileAccess,
          fill_in(tr("the archive {1} is reached through the symbolic link {2}: riapri never "
                     "writes through one"),
                  {archive, at.string()}));
    }
  }
}

}  // namespace

void open_year_archives(const Context& context, int company, platform::db::Connection& closing,
                        platform::db::Connection& next) {
  closing.set_mode(platform::db::Mode::Read);
  closing.open(company_archive(context, company, context.years().closing));
  refuse_links_to(context, company, context.years().next());
  next.open(company_archive(context, company, context.years().next()));
}

}  // namespace riapri::operation
