#include "cli/restore_command.h"

#include <cstdio>
#include <exception>

#include "archive/restore.h"
#include "cli/exit_status.h"
#include "layout/installation_layout.h"
#include "platform/fs/archive_in_use.h"
#include "platform/os/error.h"

namespace riapri::cli {

namespace {

// Why the data folder may not be replaced now, "" when it may: an archive
// under it that another program holds. The installation lock is already
// held by the caller.
std::string installation_busy(window::Form& form) {
  const auto held =
      platform::fs::archives_in_use(form.paths().to_host(layout::data_folder(form.PercorsoBase)));
  if (held.empty()) return "";
  return "the archive " + held.front().archive.string() + " is in use (" +
         platform::fs::describe_archive_use(held.front().use) + ")";
}

std::string size_text(std::uint64_t bytes) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return b;
}

}  // namespace

int restore(window::Form& form, window::Shell& shell, const std::optional<std::string>& from,
            std::ostream& out, std::ostream& err) {
  const auto& paths = form.paths();
  const std::string pending = archive::pending_restore(paths, form.PercorsoBase);
  if (!from) {
    const auto copies = archive::list_safety_copies(paths, form.PercorsoBase);
    if (copies.empty()) {
      out << "no safety copy beside " << layout::data_folder(form.PercorsoBase) << "\n";
    }
    for (const auto& c : copies) {
      out << c.name << "  " << (c.date.empty() ? "-" : c.date) << "  " << size_text(c.bytes)
          << "  ";
      if (c.years.empty()) out << "no company archive";
      for (std::size_t i = 0; i < c.years.size(); ++i) out << (i ? ", " : "") << c.years[i];
      out << "\n";
    }
    if (!pending.empty()) {
      out << "the restore of " << pending << " was interrupted: riapri restore --from " << pending
          << " completes it\n";
    }
    out.flush();
    return kExitDone;
  }

  const std::string data = layout::data_folder(form.PercorsoBase);
  if (shell.message_box("Ripristinare la copia di salvataggio " + *from + " come cartella " + data +
                            "?\r\nLa cartella dati attuale sarà conservata accanto, senza "
                            "essere cancellata.\r\nContinuare?",
                        window::Buttons::YesNo, window::Icon::Exclamation,
                        window::kProductTitle) == window::Answer::No) {
    err << "riapri restore: not confirmed; nothing changed" << std::endl;
    return kExitStopped;
  }
  if (const std::string busy = installation_busy(form); !busy.empty()) {
    err << "riapri restore: " << busy << "; nothing changed" << std::endl;
    return kExitStopped;
  }
  try {
    const auto result =
        archive::restore_safety_copy(paths, form.PercorsoBase, *from, form.env().clock->now());
    out << "riapri restore: " << *from << " is the data folder " << data << " again";
    if (!result.kept.empty()) {
      out << "; the former data folder is kept as " << form.PercorsoBase << result.kept;
    }
    out << std::endl;
    return kExitDone;
  } catch (const std::exception& e) {
    const auto* pe = dynamic_cast<const platform::Error*>(&e);
    err << "riapri restore: " << (pe ? pe->description() : std::string(e.what())) << std::endl;
    return kExitStopped;
  }
}

}  // namespace riapri::cli
