/*
 * Builds the failure line of a carry-over subcommand and tells whether the archive that subcommand
 * writes was left untouched. The constructor records each archive's year, label and host path,
 * with the written one last, then stamps that last one. written_archive_unchanged stamps it again
 * and compares presence, size, modification time and the four change-counter bytes.
 */
#include "cli/carry_over_report.h"

#include <exception>
#include <fstream>

#include "layout/installation_layout.h"
#include "platform/os/translation.h"

namespace riapri::cli {

namespace fs = std::filesystem;

CarryOverReport::CarryOverReport(const operation::Context& context, session::Command command,
                                 int company, std::optional<int> year)
    : company_(company) {
  const auto& years = context.years();
  auto add = [&](int y, std::string label) {
    const std::string path = layout::company_archive_path(context.installation.base,
                                                          layout::company_folder_name(company), y);
    std::string text = path;
    try {
      // When to_host throws, the installation path stays as the shown text and also serves as the
      // host path.
      text = context.paths().to_host(path).string();
    } catch (const std::exception&) {
      // a path on no host folder: named as it is
    }
    archives_.push_back({y, std::move(label), fs::path(text), text});
  };
  if (command == session::Command::StockRecompute) {
    add(year.value_or(years.next()), tr("year"));
  } else {
    add(years.closing, tr("closing year"));
    add(years.next(), tr("new year"));
  }
  // Stamped only here, so the comparison tells something only if the report is built before the
  // subcommand writes.
  before_ = stamp(archives_.back().host);
}

CarryOverReport::Stamp CarryOverReport::stamp(const fs::path& file) {
  Stamp s;
  std::error_code ec;
  // A missing or non-regular file gives the default stamp, so an archive absent both times counts
  // as unchanged.
  if (!fs::is_regular_file(file, ec)) return s;
  s.exists = true;
  s.size = fs::file_size(file, ec);
  s.modified = fs::last_write_time(file, ec);
  // Bytes 24..27 of a SQLite file: the change counter, bumped by every commit.
  std::ifstream in(file, std::ios::binary);
  char counter[4] = {};
  // A file shorter than 28 bytes leaves the counter empty.
  if (in.seekg(24) && in.read(counter, sizeof counter)) s.counter.assign(counter, sizeof counter);
  return s;
}

bool CarryOverReport::written_archive_unchanged() const {
  return stamp(archives_.back().host) == before_;
}

std::string CarryOverReport::line(const std::string& what) const {
  std::string out = fill_in(tr("company {1}: {2}"), {std::to_string(company_), what});
  for (const Archive& a : archives_) {
    std::error_code ec;
    out += "; " + a.label + " " + std::to_string(a.year) + ": " + a.text;
    if (!fs::exists(a.host, ec)) out += tr(" (missing)");
  }
  return out;
}

}  // namespace riapri::cli
