#pragma once

#include <cstdint>
#include <string>

#include "operation/observer.h"
#include "window/form.h"
#include "window/procedure_error.h"
#include "window/shell.h"

namespace riapri::window {

// What the window makes of an operation's reports: progress is the caption
// and its event line, a failure the procedure's error box (OK, no icon, the
// default title), busy the pointer, a tick the processing of pending
// messages, copy progress the shell's bar. `Base` is operation::Observer or
// an operation's own observer derived from it, whose extra events a
// subclass shows.
template <typename Base = operation::Observer>
class FormObserver : public Base {
 public:
  FormObserver(Form& form, Shell& shell) : form_(form), shell_(shell) {}

  void progress(const std::string& text) override { form_.set_progress(text); }
  // The box's text is an event too, so that the log holds what went wrong.
  void failed(const operation::Failure& failure) override {
    form_.record_event(
        procedure_error_text(failure.number, failure.description, failure.procedure));
    report_failure(shell_, failure);
  }
  void busy(bool on) override { shell_.set_pointer(on ? Pointer::Hourglass : Pointer::Default); }
  void copy_progress(std::uint64_t done, std::uint64_t total) override {
    shell_.copy_progress(done, total);
  }
  void tick() override { shell_.do_events(); }

 protected:
  Form& form_;
  Shell& shell_;
};

}  // namespace riapri::window
