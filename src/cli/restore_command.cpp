#include "cli/restore_command.h"

#include <cstdio>
#include <exception>

#include "archive/restore.h"
#include "layout/installation_layout.h"
#include "platform/fs/archive_in_use.h"
#include "platform/os/error.h"
#include "session/exit_status.h"

namespace riapri::cli {

namespace {

// Why the data folder may not be replaced now, "" when it may: an archive
// under it that another program holds. The installation lock is already
// held by the caller.
std::string installation_busy(const operation::Context& context) {
  const auto held = platform::fs::archives_in_use(
      context.paths().to_host(layout::data_folder(context.installation.base)));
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

int restore(const operation::Context& context, window::Shell& shell,
            const std::optional<std::string>& from, std::ostream& out, std::ostream& err) {
  const auto& paths = context.paths();
  const std::string& base = context.installation.base;
  const std::string pending = archive::pending_restore(paths, base);
  if (!from) {
    const auto copies = archive::list_safety_copies(paths, base);
    if (copies.empty()) {
      out << "no safety copy beside " << layout::data_folder(base) << "\n";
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
    return session::kExitDone;
  }

  const std::string data = layout::data_folder(base);
  if (shell.message_box("Ripristinare la copia di salvataggio " + *from + " come cartella " + data +
                            "?\r\nLa cartella dati attuale sarà conservata accanto, senza "
                            "essere cancellata.\r\nContinuare?",
                        window::Buttons::YesNo, window::Icon::Exclamation,
                        window::kProductTitle) == window::Answer::No) {
    err << "riapri restore: not confirmed; nothing changed" << std::endl;
    return session::kExitStopped;
  }
  if (const std::string busy = installation_busy(context); !busy.empty()) {
    err << "riapri restore: " << busy << "; nothing changed" << std::endl;
    return session::kExitStopped;
  }
  try {
    const auto result = archive::restore_safety_copy(paths, base, *from, context.clock().now());
    out << "riapri restore: " << *from << " is the data folder " << data << " again";
    if (!result.kept.empty()) {
      out << "; the former data folder is kept as " << base << result.kept;
    }
    out << std::endl;
    return session::kExitDone;
  } catch (const std::exception& e) {
    const auto* pe = dynamic_cast<const platform::Error*>(&e);
    err << "riapri restore: " << (pe ? pe->description() : std::string(e.what())) << std::endl;
    return session::kExitStopped;
  }
}

}  // namespace riapri::cli
