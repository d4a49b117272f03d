#pragma once

#include <cstdint>

namespace riapri::platform::os {

// The three numbers of the Windows version record that name a version.
struct VersionInfo {
  std::uint32_t platform_id = 0;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

// Source of the Windows version record. get() fills `info` and returns true,
// or leaves it untouched and returns false when the call fails.
class VersionSource {
 public:
  virtual ~VersionSource() = default;
  virtual bool get(VersionInfo& info) const = 0;
};

// What the Windows call answers on current Windows to a program without a
// compatibility manifest: platform 2 (NT), version 6.2.
class HostVersionSource final : public VersionSource {
 public:
  bool get(VersionInfo& info) const override;
};

}  // namespace riapri::platform::os
