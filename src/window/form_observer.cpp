/*
 * Routes an operation's reports to the window: progress to the form's caption and event list,
 * failures to the error box, busy to the pointer, ticks to pending messages.
 */
#include "window/form_observer.h"

#include "window/procedure_error.h"

namespace riapri::window {

void FormObserver::progress(const std::string& text) { form_.set_progress(text); }

void FormObserver::failed(const operation::Failure& failure) { report_failure(shell_, failure); }

void FormObserver::busy(bool on) { shell_.set_pointer(on ? Pointer::Hourglass : Pointer::Default); }

void FormObserver::copy_progress(std::uint64_t done, std::uint64_t total) {
  shell_.copy_progress(done, total);
}

void FormObserver::tick() { shell_.do_events(); }

}  // namespace riapri::window
