/*
 * Checks that SystemClock reports local time rather than UTC. It sets a zone far from UTC, then
 * compares the clock's answer with the local and UTC breakdowns of every second around the call.
 */
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace riapri::platform::os {
namespace {

// std::tm counts years from 1900 and months from 0, so both are shifted to the calendar values
// LocalDateTime holds.
LocalDateTime from_tm(const std::tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Sets TZ for the life of the object.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    // Keeps the caller's TZ, if any, so the destructor can restore it, or unset it when it was
    // absent; tzset makes the C library read TZ again.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(SystemClockTest, AnswersTheLocalTimeNotUtc) {
  ScopedZone zone("<+14>-14");  // fourteen hours ahead of UTC all year
  const std::time_t before = std::time(nullptr);
  const LocalDateTime now = SystemClock().now();
  const std::time_t after = std::time(nullptr);
  bool local = false;
  bool utc = false;
  // The clock may tick between the two time calls, so every second from before to after is tried.
  // At fourteen hours ahead, the local and UTC breakdowns of a second never agree, so only the
  // local one should match.
  for (std::time_t t = before; t <= after; ++t) {
    std::tm tm{};
    local = local || now == from_tm(*localtime_r(&t, &tm));
    utc = utc || now == from_tm(*gmtime_r(&t, &tm));
  }
  EXPECT_TRUE(local);
  EXPECT_FALSE(utc);
}

}  // namespace
}  // namespace riapri::platform::os
