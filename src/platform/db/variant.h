#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace riapri::platform::db {

// A date, a time of day, or both.
struct DateTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
  bool has_date = true;
  bool has_time = false;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The dynamically typed value of the window's operations: Empty, Null,
// number, date, text or boolean. Text is UTF-8.
class Variant {
 public:
  enum class Type { Empty, Null, Number, Date, Text, Boolean };
  struct NullTag {};

  Variant() = default;  // Empty
  Variant(NullTag) : v_(NullTag{}) {}
  Variant(double d) : v_(d) {}
  Variant(int i) : v_(static_cast<double>(i)) {}
  Variant(long long i) : v_(static_cast<double>(i)) {}
  Variant(bool b) : v_(b) {}
  Variant(DateTime d) : v_(d) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(std::string_view s) : v_(std::string(s)) {}

  static Variant null() { return Variant(NullTag{}); }

  Type type() const;
  bool is_empty() const { return type() == Type::Empty; }
  bool is_null() const { return type() == Type::Null; }

  // The text form: Empty -> ""; a number in its shortest decimal form with
  // '.' ("12", "12.5", "-3"); a date "dd/mm/yyyy", with " hh:mm:ss" when it
  // has a time, a time alone "hh:mm:ss"; a boolean "True"/"False".
  // Null throws Error(err::kInvalidUseOfNull).
  std::string to_text() const;

  // The numeric value: Empty -> 0; a boolean -1/0; a text that reads as a
  // number (after trimming) -> that number, otherwise Error(kTypeMismatch).
  // Null throws Error(err::kInvalidUseOfNull).
  double to_number() const;

  // Accessors for a value known to be of that type.
  const std::string* text() const { return std::get_if<std::string>(&v_); }
  const double* number() const { return std::get_if<double>(&v_); }
  const DateTime* date() const { return std::get_if<DateTime>(&v_); }
  const bool* boolean() const { return std::get_if<bool>(&v_); }

  friend bool operator==(const Variant&, const Variant&) = default;  // structural

 private:
  std::variant<std::monostate, NullTag, double, DateTime, std::string, bool> v_;
  friend bool operator==(NullTag, NullTag) { return true; }
};

// Comparisons as a test sees them: nullopt when either side is Null (a test
// on Null is false). Empty equals "" and 0; numbers compare numerically;
// texts compare exactly (case-sensitive); a number and a numeric text compare
// as numbers.
std::optional<bool> equals(const Variant& a, const Variant& b);

// Text join: Null adds nothing ("a" & Null == "a").
std::string concat_text(const Variant& a, const Variant& b);

// Null-propagating addition of a number: Null + 1 is Null.
Variant add(const Variant& a, double b);

// The value as text, "" for Null or Empty.
std::string text_or_empty(const Variant& v);

// The value as a number; 0 for Null, Empty or a value that is not one.
double number_or_zero(const Variant& v);

}  // namespace riapri::platform::db
