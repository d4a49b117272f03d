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
  return at != nullptr && std::strcmp(at, step) == 0;
}

}  // namespace

void test_point(const char* step) {
  if (asked("RIAPRI_TEST_KILL_AT", step)) std::raise(SIGKILL);
  if (asked("RIAPRI_TEST_STOP_AT", step)) std::raise(SIGSTOP);
}

bool test_points_enabled() { return true; }

#else

void test_point(const char*) {}

bool test_points_enabled() { return false; }

#endif

}  // namespace riapri::platform::os
