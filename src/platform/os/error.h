#pragma once

#include <stdexcept>
#include <string>

namespace riapri::platform {

// Well-known run-time and data-access error numbers.
namespace err {
inline constexpr long kFileNotFound = 53;
inline constexpr long kDiskFull = 61;
inline constexpr long kDeviceUnavailable = 68;
inline constexpr long kPermissionDenied = 70;
inline constexpr long kPathFileAccess = 75;
inline constexpr long kPathNotFound = 76;
inline constexpr long kOverflow = 6;
inline constexpr long kTypeMismatch = 13;
inline constexpr long kInvalidUseOfNull = 94;
inline constexpr long kNoCurrentRow = 3021;
inline constexpr long kTableNotFound = -2147217865;  // 0x80040E37
inline constexpr long kSyntaxError = -2147217900;    // 0x80040E14
inline constexpr long kUnspecified = -2147467259;    // 0x80004005
}  // namespace err

// The one exception type of the platform layers: a number and a description,
// as the original run-time raised them. The description never holds a
// connection string or a password.
class Error : public std::runtime_error {
 public:
  Error(long number, std::string description)
      : std::runtime_error(description), number_(number), description_(std::move(description)) {}

  long number() const { return number_; }
  const std::string& description() const { return description_; }

 private:
  long number_;
  std::string description_;
};

}  // namespace riapri::platform
