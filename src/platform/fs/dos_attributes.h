#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace riapri::platform::fs {

// DOS attribute bits, as Samba keeps them for a file.
inline constexpr std::uint32_t kDosReadOnly = 0x1;
inline constexpr std::uint32_t kDosHidden = 0x2;
inline constexpr std::uint32_t kDosSystem = 0x4;

// The name of the extended attribute where Samba keeps them.
inline constexpr const char* kDosAttribXattr = "user.DOSATTRIB";

// The attribute bits held in a `user.DOSATTRIB` value: either the text form
// "0xNN" or Samba's binary record, which starts with the same text ended by
// NUL and goes on with a version number and the attributes. nullopt when
// the value is in neither form.
std::optional<std::uint32_t> parse_dos_attributes(std::string_view value);

// The DOS attribute bits of `host_path` (not following a final symbolic
// link), or 0 when it carries none or the file system keeps no extended
// attributes.
std::uint32_t read_dos_attributes(const std::filesystem::path& host_path);

}  // namespace riapri::platform::fs
