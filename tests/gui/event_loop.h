#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <functional>

#include "gui/main_window.h"

namespace riapri::test {

// Runs the GUI thread's event loop until `done` holds (checked after each
// batch of events, so something must post one when it changes).
inline void spin_until(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until the run started by cmd has ended and the window
// has taken its final state (at once when no run works).
inline void wait_for_run_end(const gui::MainWindow& w) {
  spin_until([&w] { return !w.running(); });
}

}  // namespace riapri::test
