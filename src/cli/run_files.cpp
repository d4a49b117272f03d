/*
 * Prints the run's report text and then, for each of the safety copy, the log and the report that
 * the run produced, its label with the Windows path and, beneath it, the host path, all aligned to
 * one column.
 */
#include "cli/run_files.h"

#include <algorithm>
#include <string>

#include "operation/shown_text.h"
#include "platform/os/translation.h"

namespace riapri::cli {

void print_run_files(const platform::fs::PathMap& paths, const run::RunFiles& files,
                     std::ostream& out) {
  if (files.safety_copy.empty() && files.log.empty() && files.report.empty()) return;
  if (!files.report_text.empty()) out << "\n" << files.report_text;
  out << "\n";
  // The labels in one column, as wide as the widest of the language.
  const std::string labels[] = {tr("safety copy:"), tr("log:"), tr("report:")};
  std::size_t width = 0;
  // The column is the widest label's display width plus one space; labels of 12, 4 and 7 columns
  // give a width of 13.
  for (const auto& l : labels) width = std::max(width, platform::os::text_columns(l) + 1);
  auto line = [&](const std::string& what, const std::string& path) {
    if (path.empty()) return;
    // Padding counts display columns, not bytes, so translated labels with multibyte characters
    // still line up; an empty path prints no lines.
    out << what << std::string(width - platform::os::text_columns(what), ' ')
        << operation::shown(path) << "\n"
        << std::string(width, ' ') << operation::shown(paths.to_host(path).string()) << "\n";
  };
  line(labels[0], files.safety_copy);
  line(labels[1], files.log);
  line(labels[2], files.report);
  out.flush();
}

}  // namespace riapri::cli
