/*
 * Test hooks read the environment on every call in RIAPRI_TEST_HOOKS builds. Other builds return
 * the plain answer without reading it.
 */
#include "platform/os/test_point.h"

#ifdef RIAPRI_TEST_HOOKS
#include <csignal>
#include <cstdlib>
#include <cstring>
#endif

namespace riapri::platform::os {

#ifdef RIAPRI_TEST_HOOKS

namespace {

bool asked(const char* variable, const char* step) {
  const char* at = std::getenv(variable);
  // The variable must name the step whole.
  return at != nullptr && std::strcmp(at, step) == 0;
}

}  // namespace

void test_point(const char* step) {
  // SIGKILL cannot be caught, so the process ends with no cleanup, as in a crash.
  if (asked("RIAPRI_TEST_KILL_AT", step)) std::raise(SIGKILL);
  if (asked("RIAPRI_TEST_STOP_AT", step)) std::raise(SIGSTOP);
}

bool test_points_enabled() { return true; }

int test_busy_timeout_ms(int usual) {
  const char* given = std::getenv("RIAPRI_TEST_BUSY_TIMEOUT_MS");
  // Checked first, since strtol would read an empty text as 0.
  if (given == nullptr || *given == '\0') return usual;
  char* end = nullptr;
  const long ms = std::strtol(given, &end, 10);
  // Trailing text such as "50ms", a negative number or more than ten minutes gives usual.
  return *end == '\0' && ms >= 0 && ms <= 600000 ? static_cast<int>(ms) : usual;
}

#else

void test_point(const char*) {}

bool test_points_enabled() { return false; }

int test_busy_timeout_ms(int usual) { return usual; }

#endif

}  // namespace riapri::platform::os
