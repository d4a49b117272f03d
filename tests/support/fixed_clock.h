#pragma once

#include "platform/os/clock.h"

namespace riapri::platform::os {

// A clock that answers what it was set to.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalDateTime t) : t_(t) {}
  LocalDateTime now() const override { return t_; }
  void set(LocalDateTime t) { t_ = t; }

 private:
  LocalDateTime t_;
};

}  // namespace riapri::platform::os
