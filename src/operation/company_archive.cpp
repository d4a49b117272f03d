#include "operation/company_archive.h"

#include "layout/installation_layout.h"

namespace riapri::operation {

std::string company_archive(const Context& context, int company, int year) {
  return layout::company_connection_string(context.settings(), context.installation.base,
                                           layout::company_folder_name(company), year,
                                           context.installation.workgroup_folder);
}

void open_year_archives(const Context& context, int company, platform::db::Connection& closing,
                        platform::db::Connection& next) {
  closing.set_mode(platform::db::Mode::Read);
  closing.open(company_archive(context, company, context.years().closing));
  next.open(company_archive(context, company, context.years().next()));
}

}  // namespace riapri::operation
