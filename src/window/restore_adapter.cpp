/*
 * Connects the window to the archive restore. It lists safety copies and their times, and
 * restore_from_window runs a chosen restore with message boxes, the hourglass pointer, the
 * progress caption and a log entry. Before a new restore it checks the run gate and then looks for
 * a restore left unfinished. If it finds one, it offers to settle that restore instead and the
 * call ends there. Only after that does it ask for confirmation, check that no archive in the data
 * folder is in use, and replace the folder. A RestoreOutcome carries back what happened and why.
 */
#include "window/restore_adapter.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <vector>

#include "layout/installation_layout.h"
#include "operation/observer.h"
#include "platform/db/text.h"
#include "platform/fs/archive_in_use.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "session/restore.h"

namespace riapri::window {

namespace {

// Why the data folder may not be replaced now, "" when it may.
std::string data_folder_busy(const Form& form) {
  // Only the first archive in use is named in the reason, even when several are held.
  const auto held = form.fs().host().archives_in_use(
      form.paths().to_host(layout::data_folder(form.PercorsoBase)));
  if (held.empty()) return "";
  return fill_in(
      tr("the archive {1} is in use ({2})"),
      {held.front().archive.string(), platform::fs::describe_archive_use(held.front().use)});
}

}  // namespace

std::vector<archive::SafetyCopy> safety_copies(const Form& form) {
  return archive::list_safety_copies(form.fs(), form.PercorsoBase);
}

std::string safety_copy_time(const Form& form, const archive::SafetyCopy& copy) {
  const std::string& name = copy.name;
  const auto parts = layout::parse_folder_name(name);
  // Set-aside folder names carry the time as hhmmss. For example, "142305" is shown as "14:23:05".
  // Other copies fall back to the folder's change time.
  if (parts && parts->kind == layout::FolderKind::SetAside && !parts->time.empty()) {
    const std::string& t = parts->time;
    return t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
  }
  try {
    // A rename sets the folder's change time: when the copy took its name.
    const auto st = form.fs().host().status(form.paths().to_host(form.PercorsoBase + name), true);
    // A missing folder, a failed local-time conversion or any exception gives "" instead of an
    // error.
    if (!st.exists()) return "";
    const std::time_t changed = static_cast<std::time_t>(st.changed);
    std::tm local{};
    if (::localtime_r(&changed, &local) == nullptr) return "";
    char b[16];
    // "hh:mm:ss" and its terminating zero fit in the 16-byte buffer.
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return b;
  } catch (const std::exception&) {
    return "";
  }
}

std::string unfinished_restore(const Form& form) {
  return archive::pending_restore(form.fs(), form.PercorsoBase);
}

std::string pending_restore_question(const archive::PendingRestore& pending) {
  // When pending.swapped is set, the box asks to complete the restore; otherwise it asks to cancel
  // it.
  return "Il ripristino di " + pending.from + " iniziato il " + pending.since +
         " non è terminato.\r\n" +
         (pending.swapped ? "Completarlo ora?"
                          : "Annullarlo ora? La cartella dati resta com'era prima del ripristino.");
}

namespace {

// Settles the restore left unfinished, asking first.
RestoreOutcome settle_from_window(Form& form, Shell& shell,
                                  const archive::PendingRestore& pending) {
  RestoreOutcome outcome;
  outcome.from = pending.from;
  // A restore that cannot be settled is only reported, with pending.settling as the reason; the
  // user is not asked anything.
  if (!pending.settleable) {
    outcome.reason = pending.settling;
    shell.message_box(fill_in(tr("The interrupted restore of {1} cannot be settled: {2}"),
                              {pending.from, pending.settling}),
                      Buttons::OK, Icon::Critical, kProductTitle);
    return outcome;
  }
  // Any answer other than Yes leaves the restore pending and reports nothing more.
  if (shell.message_box(pending_restore_question(pending), Buttons::YesNo, Icon::Exclamation,
                        kProductTitle) != Answer::Yes) {
    outcome.reason = tr("not confirmed; the restore stays pending");
    return outcome;
  }
  try {
    shell.set_pointer(Pointer::Hourglass);
    const archive::SettledRestore settled =
        archive::settle_pending_restore(form.fs(), form.PercorsoBase);
    // The pointer is reset on the success path here and again in the catch, so an error never
    // leaves the hourglass showing.
    shell.set_pointer(Pointer::Default);
    outcome.settled = true;
    outcome.completed = settled.completed;
    if (!settled.kept.empty()) outcome.kept = form.PercorsoBase + settled.kept;
    // The caption says completed or cancelled, following settled.completed.
    form.set_progress("RIPRISTINO DI " + pending.from +
                      (settled.completed ? " COMPLETATO" : " ANNULLATO"));
  } catch (const std::exception& e) {
    shell.set_pointer(Pointer::Default);
    outcome.reason = operation::error_text(e);
    shell.message_box(fill_in(tr("The interrupted restore of {1} cannot be settled: {2}"),
                              {pending.from, outcome.reason}),
                      Buttons::OK, Icon::Critical, kProductTitle);
  }
  return outcome;
}

// Appends `lines` to the log of the data folder now in place, as events
// are written (lower case, quoted); a log that cannot be written is passed
// over: the restore itself is done.
void log_into_data_folder(Form& form, const std::vector<std::string>& lines) {
  try {
    const std::string work = layout::work_folder(form.PercorsoBase);
    if (!form.fs().folder_exists(work)) form.fs().make_folder(work);
    const auto log = form.fs().open_append(layout::log_file(form.PercorsoBase, form.env().years));
    // Each line is lowercased with to_lower before it is written.
    for (const std::string& line : lines) log->write_quoted_line(platform::db::to_lower(line));
  } catch (const std::exception&) {
  }
}

}  // namespace

RestoreOutcome restore_from_window(Form& form, Shell& shell, const std::string& name,
                                   const run::Gate& gate) {
  RestoreOutcome outcome;
  const std::string data = layout::data_folder(form.PercorsoBase);
  try {
    // Nothing is asked of a user another riapri would refuse anyway.
    if (gate && !gate({form.PercorsoBase, form.PercorsoMdw})) {
      // The gate's box said why.
      outcome.reason = tr("another riapri is working on this installation");
      return outcome;
    }
    // A pending restore takes priority: it is settled and returned, and the copy named in this
    // call is not restored in the same call.
    if (const auto pending = archive::find_pending_restore(form.fs(), form.PercorsoBase)) {
      return settle_from_window(form, shell, *pending);
    }
  } catch (const std::exception& e) {
    outcome.reason = operation::error_text(e);
    shell.message_box(fill_in(tr("Restore of {1} failed: {2}"), {name, outcome.reason}),
                      Buttons::OK, Icon::Critical, kProductTitle);
    return outcome;
  }
  // With an empty name the call only checks the gate and settles a pending restore.
  if (name.empty()) return outcome;
  if (shell.message_box(session::restore_question(name, data), Buttons::YesNo, Icon::Exclamation,
                        kProductTitle) != Answer::Yes) {
    return outcome;
  }
  // The start time is read before any work, so the first log line records when the restore began.
  const auto began = form.env().clock->now();
  try {
    // A busy data folder shows its own box and returns before anything is changed; its reason is
    // kept in the outcome.
    outcome.reason = data_folder_busy(form);
    if (!outcome.reason.empty()) {
      shell.message_box(
          fill_in(tr("Restore of {1} not done: {2}. Nothing was changed."), {name, outcome.reason}),
          Buttons::OK, Icon::Exclamation, kProductTitle);
      return outcome;
    }
    form.set_progress("RIPRISTINO DI " + name + " IN CORSO...");
    shell.set_pointer(Pointer::Hourglass);
    const archive::RestoreResult r =
        archive::restore_safety_copy(form.fs(), form.PercorsoBase, name, form.env().clock->now());
    shell.set_pointer(Pointer::Default);
    if (!r.kept.empty()) outcome.kept = form.PercorsoBase + r.kept;
    outcome.done = true;
    form.set_progress("RIPRISTINO DI " + name + " COMPLETATO");
    // The log is written only after the restore has completed. A log that cannot be written does
    // not change done.
    log_into_data_folder(
        form,
        {"RIPRISTINO DI " + name + " AVVIATO IL " +
             platform::db::format_dd_mm_yyyy(platform::db::date_time_of(began)) + " " +
             platform::db::format_time(platform::db::date_time_of(began)),
         "RIPRISTINO DI " + name + " COMPLETATO" +
             (r.kept.empty() ? std::string()
                             : "; LA CARTELLA DATI PRECEDENTE È CONSERVATA COME " + outcome.kept)});
  } catch (const std::exception& e) {
    shell.set_pointer(Pointer::Default);
    // In this catch the reason comes from error_description, while the earlier catch uses
    // error_text.
    outcome.reason = operation::error_description(e);
    form.set_progress("RIPRISTINO DI " + name + " NON RIUSCITO");
  }
  // This box covers the error path only. A declined confirmation returns earlier with an empty
  // reason and no box.
  if (!outcome.done) {
    shell.message_box(fill_in(tr("Restore of {1} failed: {2}"), {name, outcome.reason}),
                      Buttons::OK, Icon::Critical, kProductTitle);
  }
  return outcome;
}

}  // namespace riapri::window
