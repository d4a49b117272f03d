#pragma once

namespace riapri::platform::os {

// A request to stop, made by SIGINT or SIGTERM: the work ends at its next
// safe point (between files of a copy, between companies and phases, before
// a commit) instead of where the signal found it.

// Thrown at a safe point once a stop was requested. Not a std::exception, so
// that the phases' own failure paths, which catch those, let it pass on to
// the run, which records the interruption.
struct Interrupted {
  int signal = 0;
};

// Makes SIGINT and SIGTERM request a stop instead of ending the process.
void install_stop_handlers();

// The signal that requested a stop, 0 when none did.
int stop_signal();

// Requests a stop as signal `signal` would (tests); 0 withdraws the request.
void request_stop(int signal);

// Throws Interrupted when a stop was requested.
void stop_point();

}  // namespace riapri::platform::os
