#include "operation/company_archive.h"

#include "layout/installation_layout.h"

namespace riapri::operation {

std::string company_archive(const Context& context, int company, int year) {
  return layout::company_connection_string(context.settings(), context.installation.base,
                                           layout::company_folder_name(company), year,
                                           context.installation.workgroup_folder);
}

}  // namespace riapri::operation
