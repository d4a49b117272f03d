/*
 * Records, when it is built, the state of the archive a carry-over subcommand writes (presence,
 * size, modification time and change counter), then compares a fresh stamp with it to tell whether
 * a failed run changed anything. The constructor lists each archive it watches with its label,
 * year and host path, always putting the written one last. end() uses written_archive_unchanged()
 * to turn an error status into a stop when nothing changed, and line() names every archive for
 * that message. The object must be built before the subcommand runs, because the first stamp is
 * taken then.
 */
#include "session/carry_over_check.h"

#include <exception>

#include "layout/names.h"
#include "platform/os/translation.h"
#include "session/exit_status.h"

namespace riapri::session {

namespace fs = std::filesystem;

CarryOverCheck::CarryOverCheck(const operation::Context& context, Command command, int company,
                               std::optional<int> year)
    : host_(&context.fs().host()), company_(company) {
  const auto& years = context.years();
  // A path that maps to no host folder keeps its own text, and that same text serves as the host
  // path that later status calls look at.
  auto add = [&](int y, std::string label) {
    const std::string path = layout::company_archive_path(context.installation.base,
                                                          layout::company_folder_name(company), y);
    std::string text = path;
    try {
      text = context.paths().to_host(path).string();
    } catch (const std::exception&) {
      // a path on no host folder: named as it is
    }
    archives_.push_back({y, std::move(label), fs::path(text), text});
  };
  // Stock-recompute watches one archive and the others watch two; the new year is added last
  // because back() is the archive that gets stamped.
  if (command == Command::StockRecompute) {
    add(year.value_or(years.next()), tr("year"));
  } else {
    add(years.closing, tr("closing year"));
    add(years.next(), tr("new year"));
  }
  before_ = stamp(archives_.back().host);
}

CarryOverCheck::Stamp CarryOverCheck::stamp(const fs::path& file) const {
  Stamp s;
  const platform::fs::EntryStatus st = host_->status(file, true);
  // A missing entry or one that is not a regular file gives a default stamp, so an archive that is
  // absent both before and after compares equal.
  if (!st.is_file()) return s;
  s.exists = true;
  s.size = st.size;
  s.modified_ns = st.modified_ns;
  // Bytes 24..27 of a SQLite file: the change counter, bumped by every commit.
  if (std::string counter = host_->read_bytes(file, 24, 4); counter.size() == 4) {
    s.counter = std::move(counter);
  }
  return s;
}

bool CarryOverCheck::written_archive_unchanged() const {
  return stamp(archives_.back().host) == before_;
}

std::string CarryOverCheck::line(const std::string& what) const {
  std::string out = fill_in(tr("company {1}: {2}"), {std::to_string(company_), what});
  for (const Archive& a : archives_) {
    out += "; " + a.label + " " + std::to_string(a.year) + ": " + a.text;
    if (!host_->status(a.host, true).exists()) out += tr(" (missing)");
  }
  return out;
}

CarryOverCheck::End CarryOverCheck::end(int status) const {
  // Only kExitErrors is judged again; for example, status 0 comes back as it is with an empty
  // line.
  if (status != kExitErrors) return {status, ""};
  if (written_archive_unchanged()) {
    return {kExitStopped, line(tr("stopped by an error, nothing was changed"))};
  }
  return {kExitErrors, line(tr("done, but a step reported an error"))};
}

}  // namespace riapri::session
