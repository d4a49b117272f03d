#include "platform/os/stop_request.h"

#include <csignal>

namespace riapri::platform::os {

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_stop_signal(int signal) { g_stop_signal = signal; }

}  // namespace

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Restarted calls: a slow read or write is not cut short; the work
  // looks at the request at its next safe point.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int stop_signal() { return g_stop_signal; }

void request_stop(int signal) { g_stop_signal = signal; }

void stop_point() {
  if (const int signal = g_stop_signal) throw Interrupted{signal};
}

}  // namespace riapri::platform::os
