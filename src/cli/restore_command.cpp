/*
 * Runs the restore command in two modes: with no name it lists the safety copies beside the data
 * folder and, when a restore is left pending, offers to settle it; with a name it puts that safety
 * copy back as the data folder. Both modes ask through the shell's message box before changing
 * anything and stop with kExitStopped on No. Refusals and failures go to err, prefixed with the
 * command name, and results go to out. The archive functions do the work, each given the context's
 * path map and installation base.
 */
#include "cli/restore_command.h"

#include <exception>

#include "archive/restore.h"
#include "layout/installation_layout.h"
#include "operation/observer.h"
#include "operation/shown_text.h"
#include "operation/size_text.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "session/exit_status.h"
#include "session/restore.h"

namespace riapri::cli {

namespace {

using operation::shown;

// Completes or undoes the restore left pending, once confirmed.
int settle(const operation::Context& context, window::Shell& shell,
           const archive::PendingRestore& pending, std::ostream& out, std::ostream& err) {
  // A pending restore that cannot be settled is only reported, with its settling text, and is
  // never offered for confirmation.
  if (!pending.settleable) {
    err << "riapri restore: " << shown(pending.settling) << std::endl;
    return session::kExitStopped;
  }
  // Answering No leaves the pending restore exactly as it is and ends with kExitStopped.
  if (shell.message_box(session::settle_question(pending), window::Buttons::YesNo,
                        window::Icon::Exclamation, window::kProductTitle) == window::Answer::No) {
    err << "riapri restore: " << tr("not confirmed; the restore stays pending") << std::endl;
    return session::kExitStopped;
  }
  try {
    const auto settled = archive::settle_pending_restore(context.fs(), context.installation.base);
    // completed tells whether the pending restore went forward, making the copy the data folder,
    // or was rolled back to the folder as it was.
    if (settled.completed) {
      out << "riapri restore: "
          << fill_in(tr("the restore of {1} is complete: it is the data folder {2} again"),
                     {shown(settled.from), shown(layout::data_folder(context.installation.base))});
      // An empty kept means no former data folder was set aside; otherwise kept is joined to the
      // installation base by plain concatenation to show it.
      if (!settled.kept.empty()) {
        out << fill_in(tr("; the former data folder is kept as {1}"),
                       {shown(context.installation.base + settled.kept)});
      }
    } else {
      out << "riapri restore: "
          << fill_in(tr("the restore of {1} is undone: the data folder is as it was before it"),
                     {shown(settled.from)});
    }
    out << std::endl;
    return session::kExitDone;
  } catch (const std::exception& e) {
    // Any exception from settling is reported with its description and turns into kExitStopped.
    err << "riapri restore: " << shown(operation::error_description(e)) << std::endl;
    return session::kExitStopped;
  }
}

}  // namespace

int restore(const operation::Context& context, window::Shell& shell,
            const std::optional<std::string>& from, std::ostream& out, std::ostream& err) {
  auto& paths = context.fs();
  const std::string& base = context.installation.base;
  const auto pending = archive::find_pending_restore(paths, base);
  if (!from) {
    const auto copies = archive::list_safety_copies(paths, base);
    // With no copies, the heading says so and the loop below prints nothing.
    if (copies.empty()) {
      out << fill_in(tr("no safety copy beside {1}"), {shown(layout::data_folder(base))}) << "\n";
    } else {
      out << fill_in(tr("safety copies beside {1} (name, date, made, size, company years):"),
                     {shown(layout::data_folder(base))})
          << "\n";
    }
    // Each copy is one line: name, date or "-", "made ..." or "-", size, then its company years
    // joined by ", " or "no company archive"; years {2022, 2023} print "2022, 2023".
    for (const auto& c : copies) {
      out << shown(c.name) << "  " << (c.date.empty() ? "-" : c.date) << "  "
          << (c.made.empty() ? "-" : fill_in(tr("made {1}"), {c.made})) << "  "
          << operation::size_text(c.bytes) << "  ";
      if (c.years.empty()) out << tr("no company archive");
      for (std::size_t i = 0; i < c.years.size(); ++i) out << (i ? ", " : "") << shown(c.years[i]);
      out << "\n";
    }
    // Listing alone ends with kExitDone; with a pending restore the exit status is whatever settle
    // returns.
    if (!pending) {
      out.flush();
      return session::kExitDone;
    }
    out << fill_in(tr("a restore of {1} is pending since {2}: {3}"),
                   {shown(pending->from), shown(pending->since), shown(pending->settling)})
        << "\n";
    // Flushed so the listing is out before settle asks its question.
    out.flush();
    return settle(context, shell, *pending, out, err);
  }

  const std::string data = layout::data_folder(base);
  // Whatever would refuse the restore does so before the question.
  if (const auto refusal = session::restore_refusal(paths, base, *from)) {
    err << "riapri restore: " << shown(refusal->text) << tr("; nothing changed") << std::endl;
    return session::kExitStopped;
  }
  if (shell.message_box(session::restore_question(*from, data), window::Buttons::YesNo,
                        window::Icon::Exclamation, window::kProductTitle) == window::Answer::No) {
    err << "riapri restore: " << tr("not confirmed; nothing changed") << std::endl;
    return session::kExitStopped;
  }
  try {
    // The current time from the context's clock is handed to the restore.
    const auto result = archive::restore_safety_copy(paths, base, *from, context.clock().now());
    out << "riapri restore: "
        << fill_in(tr("{1} is the data folder {2} again"), {shown(*from), shown(data)});
    if (!result.kept.empty()) {
      out << fill_in(tr("; the former data folder is kept as {1}"), {shown(base + result.kept)});
    }
    out << std::endl;
    return session::kExitDone;
  } catch (const std::exception& e) {
    const std::string why = operation::error_description(e);
    // A failure may still leave a restore pending, so "; nothing changed" is added only when none
    // is found pending after the exception.
    const bool pending_now = archive::find_pending_restore(paths, base).has_value();
    err << "riapri restore: " << shown(why) << (pending_now ? "" : tr("; nothing changed"))
        << std::endl;
    return session::kExitStopped;
  }
}

}  // namespace riapri::cli
