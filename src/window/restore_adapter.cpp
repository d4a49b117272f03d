#include "window/restore_adapter.h"

#include <cstdio>
#include <ctime>
#include <exception>

#include "layout/installation_layout.h"
#include "operation/observer.h"
#include "platform/fs/archive_in_use.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "session/restore.h"

namespace riapri::window {

namespace {

// Why the data folder may not be replaced now, "" when it may.
std::string data_folder_busy(const Form& form) {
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
  if (parts && parts->kind == layout::FolderKind::SetAside && !parts->time.empty()) {
    const std::string& t = parts->time;
    return t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
  }
  try {
    // A rename sets the folder's change time: when the copy took its name.
    const auto st = form.fs().host().status(form.paths().to_host(form.PercorsoBase + name), true);
    if (!st.exists()) return "";
    const std::time_t changed = static_cast<std::time_t>(st.changed);
    std::tm local{};
    if (::localtime_r(&changed, &local) == nullptr) return "";
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return b;
  } catch (const std::exception&) {
    return "";
  }
}

std::string unfinished_restore(const Form& form) {
  return archive::pending_restore(form.fs(), form.PercorsoBase);
}

RestoreOutcome restore_from_window(Form& form, Shell& shell, const std::string& name,
                                   const run::Gate& gate) {
  RestoreOutcome outcome;
  const std::string data = layout::data_folder(form.PercorsoBase);
  if (shell.message_box(session::restore_question(name, data), Buttons::YesNo, Icon::Exclamation,
                        kProductTitle) != Answer::Yes) {
    return outcome;
  }
  try {
    if (gate && !gate({form.PercorsoBase, form.PercorsoMdw})) {
      // The gate's box said why.
      outcome.reason = tr("another riapri is working on this installation");
      return outcome;
    }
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
  } catch (const std::exception& e) {
    shell.set_pointer(Pointer::Default);
    outcome.reason = operation::error_description(e);
    form.set_progress("RIPRISTINO DI " + name + " NON RIUSCITO");
  }
  if (!outcome.done) {
    shell.message_box(fill_in(tr("Restore of {1} failed: {2}"), {name, outcome.reason}),
                      Buttons::OK, Icon::Critical, kProductTitle);
  }
  return outcome;
}

}  // namespace riapri::window
