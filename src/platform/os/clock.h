#pragma once

#include <memory>

namespace riapri::platform::os {

// A local calendar date and time of day, to the second.
struct LocalDateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// Today's date and the time of day. Injected everywhere so tests can fix it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime now() const = 0;
};

// The machine's local time.
class SystemClock final : public Clock {
 public:
  LocalDateTime now() const override;
};

}  // namespace riapri::platform::os
