#pragma once

namespace riapri::platform::os {

// A named step of a long job where a test may stop or kill this process:
// RIAPRI_TEST_KILL_AT=step raises SIGKILL there, RIAPRI_TEST_STOP_AT=step
// raises SIGSTOP (the test resumes it with SIGCONT). Only builds made with
// RIAPRI_TEST_HOOKS look at these variables; in any other build this does
// nothing.
void test_point(const char* step);

// True in a build made with RIAPRI_TEST_HOOKS.
bool test_points_enabled();

// How long to wait for a locked archive: RIAPRI_TEST_BUSY_TIMEOUT_MS when a
// build made with RIAPRI_TEST_HOOKS is given a whole number of milliseconds
// there (a test of a locked archive need not wait seconds), else `usual`.
int test_busy_timeout_ms(int usual);

}  // namespace riapri::platform::os
