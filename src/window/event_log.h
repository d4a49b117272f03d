#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/file_system.h"

namespace riapri::window {

// The event list (one line per progress change, lower case, appended in
// constant time, never cleared) and the log file it is copied to.
class EventLog {
 public:
  // Appends `text` (already lower case) to the list, and to the log file when
  // one is open and `log_enabled`. A log write that fails is reported once
  // through `on_log_failure` and the list goes on.
  void record(const std::string& text, bool log_enabled);

  void open_log(std::unique_ptr<platform::fs::TextFile> file) { log_ = std::move(file); }
  bool log_open() const { return log_ != nullptr; }

  const std::vector<std::string>& lines() const { return lines_; }
  std::size_t size() const { return lines_.size(); }

  // Called with each new line (the view appends it).
  std::function<void(const std::string&)> on_appended;
  // Called once with a message when the log file cannot be written.
  std::function<void(const std::string&)> on_log_failure;

 private:
  std::vector<std::string> lines_;
  std::unique_ptr<platform::fs::TextFile> log_;
  bool failure_reported_ = false;
};

}  // namespace riapri::window
