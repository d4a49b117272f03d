#include "cli/run_files.h"

#include <string>

namespace riapri::cli {

void print_run_files(const platform::fs::PathMap& paths, const run::RunFiles& files,
                     std::ostream& out) {
  if (files.safety_copy.empty() && files.log.empty() && files.report.empty()) return;
  if (!files.report_text.empty()) out << "\n" << files.report_text;
  out << "\n";
  auto line = [&](const char* what, const std::string& path) {
    if (path.empty()) return;
    out << what << path << "\n" << std::string(13, ' ') << paths.to_host(path).string() << "\n";
  };
  line("safety copy: ", files.safety_copy);
  line("log:         ", files.log);
  line("report:      ", files.report);
  out.flush();
}

}  // namespace riapri::cli
