#pragma once

#include "platform/os/windows_version.h"

namespace riapri::platform::os {

// A fixed answer, or a failing call.
class FixedVersionSource final : public VersionSource {
 public:
  explicit FixedVersionSource(VersionInfo v, bool ok = true) : v_(v), ok_(ok) {}
  bool get(VersionInfo& info) const override {
    if (ok_) info = v_;
    return ok_;
  }

 private:
  VersionInfo v_;
  bool ok_;
};

}  // namespace riapri::platform::os
