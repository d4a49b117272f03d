
#include "layout/installation_layout.h"
#include "platform/fs/installation_lock.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "run/installation.h"
#include "run/plan_checks.h"

namespace riapri::run::detail {

namespace stdfs = std::filesystem;

// What keeps the run from taking the installation lock, "" when nothing.
std::string lock_problem(platform::fs::Host& host, const stdfs::path& file,
                         std::string& holder_text) {
  const platform::fs::EntryStatus st = host.status(file);
  if (st.exists()) {
    if (!st.is_file()) {
      return fill_in(tr("the installation lock file {1} is not a regular file (a link or a "
                        "folder): riapri cannot take it"),
                     {file.string()});
    }
  } else if (st.type == platform::fs::EntryType::Unseen) {
    return fill_in(tr("the installation lock file {1} cannot be looked at"), {file.string()});
  }
  if (std::string refusal = platform::fs::lock_file_refusal(file); !refusal.empty()) {
    return refusal;
  }
  if (const auto holder = platform::fs::installation_lock_holder(file)) {
    if (holder->ours) return "";  // the run's own lock
    holder_text = platform::fs::lock_holder_text(*holder);
    return holder_text;
  }
  return "";
}

// What keeps the run from writing where it writes before any company: its
// work folder and log beside the data, the safety copy beside the data
// folder. "" when nothing.
std::string workplace_problem(const operation::Context& context) {
  const std::string& base = context.installation.base;
  const auto& paths = context.paths();
  platform::fs::Host& host = context.fs().host();
  const stdfs::path data = paths.to_host(layout::data_folder(base));
  const stdfs::path root = data.parent_path();
  // Without a data folder there is no company to find: that stop says it.
  if (!host.status(data, true).is_folder()) return "";
  // A linked data folder is followed only where root or the owner of the
  // installation folder made the link: the copies and the new year would be
  // written wherever another account's link leads.
  if (const auto link = host.status(data); link.is_link()) {
    const auto holder = host.status(root, true);
    if (link.owner != 0 && link.owner != holder.owner) {
      return fill_in(tr("the data folder {1} is a link made by another account (user {2}): "
                        "riapri follows only a link that root or the owner of {3} made"),
                     {data.string(), std::to_string(link.owner), root.string()});
    }
  }
  if (const auto space = host.space(root); space && space->read_only) {
    return tr("the installation's file system is mounted read-only");
  }
  const stdfs::path work = paths.to_host(layout::work_folder(base));
  const auto work_status = host.status(work);
  if (work_status.exists() && !work_status.is_folder()) {
    return fill_in(tr("{1} is not a folder: the run cannot write its log there"),
                   {layout::work_folder(base)});
  }
  const stdfs::path log = paths.to_host(layout::log_file(base, context.years()));
  const auto log_status = host.status(log);
  if (log_status.exists() && !log_status.is_file()) {
    return fill_in(log_status.is_link()
                       ? tr("{1} is a symbolic link: the run never writes through it")
                       : tr("{1} is not a regular file: the run never writes through it"),
                   {layout::log_file(base, context.years())});
  }
  if (const std::string refusal = host.write_refusal(root); !refusal.empty()) {
    return fill_in(tr("the safety copy goes into {1}, where riapri cannot write: {2}"),
                   {root.string(), refusal});
  }
  // The log and the report go into the work folder, made in the data
  // folder when missing.
  const stdfs::path written = work_status.is_folder() ? work : data;
  if (const std::string refusal = host.write_refusal(written); !refusal.empty()) {
    return fill_in(tr("the log and the report go into {1}, where riapri cannot write: {2}"),
                   {work.string(), refusal});
  }
  if (log_status.is_file() && !host.may_access(log, true)) {
    return fill_in(tr("the log file {1} cannot be written"), {log.string()});
  }
  // The copies hold what a link leads to; one that leads nowhere or back
  // into itself cannot be copied.
  if (const auto links = host.uncopyable_links(data); !links.empty()) {
    const platform::fs::UncopyableLink& link = links.front();
    return fill_in(link.loop ? tr("the link {1} (to {2}) leads back to a folder that holds it: "
                                  "no copy can hold it; remove it")
                             : tr("the link {1} (to {2}) leads to nothing: no copy can hold "
                                  "its content; remove it or restore its target"),
                   {link.path, link.target});
  }
  return "";
}

// The first entry of the data folder the safety copy could not read,
// named with why; "" when every one opens.
std::string safety_copy_problem(const operation::Context& context) {
  platform::fs::Host& host = context.fs().host();
  const stdfs::path data = context.paths().to_host(layout::data_folder(context.installation.base));
  if (!host.status(data, true).is_folder()) return "";
  const auto unreadable = host.unreadable_entry(data);
  if (!unreadable) return "";
  return fill_in(tr("the safety copy of the data folder cannot read {1}: {2}"),
                 {unreadable->path.string(), unreadable->reason});
}

}  // namespace riapri::run::detail
