#pragma once

#include <cstdint>
#include <string>

#include "operation/observer.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::window {

// An operation's reports as the window shows them: a progress text is the
// caption of lblArt and an event line, a failure is the procedure's own
// error box, busy is the hourglass, a tick lets the window process its
// pending messages.
class FormObserver : public operation::Observer {
 public:
  FormObserver(Form& form, Shell& shell) : form_(form), shell_(shell) {}

  void progress(const std::string& text) override;
  void failed(const operation::Failure& failure) override;
  void busy(bool on) override;
  void copy_progress(std::uint64_t done, std::uint64_t total) override;
  void tick() override;

 private:
  Form& form_;
  Shell& shell_;
};

}  // namespace riapri::window
