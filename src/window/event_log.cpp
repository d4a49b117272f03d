#include "window/event_log.h"

#include "platform/os/error.h"

namespace riapri::window {

void EventLog::record(const std::string& text, bool log_enabled) {
  lines_.push_back(text);
  if (on_appended) on_appended(lines_.back());
  if (!log_enabled || !log_) return;
  try {
    log_->write_quoted_line(text);
  } catch (const platform::Error& e) {
    // The run goes on without its log; say so once, not on every event.
    if (failure_reported_) return;
    failure_reported_ = true;
    if (on_log_failure) {
      on_log_failure("Impossibile scrivere il file di log: " + e.description());
    }
  }
}

}  // namespace riapri::window
