/*
 * Checks how Variant turns values into text and numbers, compares them and joins or adds them. Two
 * kinds of missing value are exercised: Variant() is an empty value that reads as "" or 0, while
 * Variant::null() makes conversions throw, makes comparisons unknown and carries through addition.
 * Failures are checked by the err number of the thrown Error, through the error_number_of helper.
 */
#include "platform/db/variant.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/os/error.h"

namespace riapri::platform::db {
namespace {

// Returns 0 when f throws nothing, so a case that expects an error fails if the conversion
// succeeds; exceptions other than Error are not caught and fail the test.
long error_number_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

TEST(VariantTest, TextForms) {
  struct Case {
    Variant v;
    const char* text;
  } cases[] = {
      {Variant(), ""},
      {Variant(12), "12"},
      {Variant(12.5), "12.5"},
      {Variant(-3.0), "-3"},
      {Variant(0.1), "0.1"},
      {Variant(1000000.0), "1000000"},
      {Variant(0.1 + 0.2), "0.3"},
      {Variant(123456789012345.0), "123456789012345"},
      {Variant(1e20), "1E+20"},
      {Variant(0.00001), "1E-05"},
      {Variant(0.0001), "0.0001"},
      {Variant(-2.25), "-2.25"},
      {Variant(-0.0), "0"},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant("abc"), "abc"},
      {Variant(DateTime{2023, 12, 31}), "31/12/2023"},
      {Variant(DateTime{2024, 1, 2, 7, 5, 9, true, true}), "02/01/2024 07:05:09"},
      {Variant(DateTime{1899, 12, 30, 13, 0, 1, false, true}), "13:00:01"},
  };
  // Doubles print as their shortest decimal text, so 0.1 + 0.2 gives "0.3"; very large or very
  // small values switch to the "1E+20" form, and -0.0 prints as "0".
  for (const auto& c : cases) EXPECT_EQ(c.v.to_text(), c.text);
}

TEST(VariantTest, NullConversionsFailWith94) {
  EXPECT_EQ(error_number_of([] { (void)Variant::null().to_text(); }), err::kInvalidUseOfNull);
  EXPECT_EQ(error_number_of([] { (void)Variant::null().to_number(); }), err::kInvalidUseOfNull);
}

TEST(VariantTest, NumberConversions) {
  // The empty value reads as 0 and true reads as -1; text is trimmed before it is parsed.
  EXPECT_EQ(Variant().to_number(), 0);
  EXPECT_EQ(Variant(true).to_number(), -1);
  EXPECT_EQ(Variant(" 12.5 ").to_number(), 12.5);
  EXPECT_EQ(Variant("-7").to_number(), -7);
  EXPECT_EQ(error_number_of([] { (void)Variant("12a").to_number(); }), err::kTypeMismatch);
  EXPECT_EQ(error_number_of([] { (void)Variant("").to_number(); }), err::kTypeMismatch);
  // Text whose value overflows a double is a type mismatch, the same as text that is not a number.
  EXPECT_EQ(error_number_of([] { (void)Variant("1e999").to_number(); }), err::kTypeMismatch);
  // Dates convert to a day count: 1900-01-01 gives 2, so day 0 falls two days before it.
  EXPECT_EQ(Variant(DateTime{1900, 1, 1}).to_number(), 2);
  EXPECT_EQ(Variant(DateTime{2024, 1, 1}).to_number(), 45292);
}

TEST(VariantTest, ComparisonsWithNullAreUnknown) {
  EXPECT_EQ(equals(Variant::null(), Variant::null()), std::nullopt);
  EXPECT_EQ(equals(Variant::null(), Variant("")), std::nullopt);
  EXPECT_EQ(equals(Variant(0), Variant::null()), std::nullopt);
}

// Text and numbers compare by numeric value ("2.0" equals 2), text against text is case-sensitive,
// and the empty value equals both "" and 0.
TEST(VariantTest, Equality) {
  struct Case {
    Variant a, b;
    bool eq;
  } cases[] = {
      {Variant(), Variant(""), true},
      {Variant(), Variant(0), true},
      {Variant(), Variant(), true},
      {Variant(), Variant("x"), false},
      {Variant(), Variant(1), false},
      {Variant(2), Variant(2.0), true},
      {Variant(2), Variant("2"), true},
      {Variant("2.0"), Variant(2), true},
      {Variant("abc"), Variant("ABC"), false},
      {Variant("abc"), Variant("abc"), true},
      {Variant("x"), Variant(0), false},
      {Variant(true), Variant(-1), true},
      {Variant(DateTime{2023, 12, 31}), Variant("31/12/2023"), true},
      {Variant(DateTime{2023, 12, 31}), Variant(DateTime{2023, 12, 30}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equals(c.a, c.b), std::optional<bool>(c.eq))
        << c.a.to_text() << " vs " << c.b.to_text();
    // Each pair is checked in both orders, so equals has to give the same answer whichever side
    // holds which type.
    EXPECT_EQ(equals(c.b, c.a), std::optional<bool>(c.eq));
  }
}

TEST(VariantTest, JoinAndAdd) {
  EXPECT_EQ(concat_text(Variant("a"), Variant::null()), "a");
  EXPECT_EQ(concat_text(Variant::null(), Variant(3)), "3");
  EXPECT_EQ(concat_text(Variant::null(), Variant::null()), "");
  EXPECT_EQ(concat_text(Variant(), Variant("b")), "b");
  // Null in an addition gives null, while concat_text treats null as empty text.
  EXPECT_TRUE(add(Variant::null(), 1).is_null());
  EXPECT_EQ(add(Variant(), 1), Variant(1));
  EXPECT_EQ(add(Variant("2"), 1), Variant(3));
}

}  // namespace
}  // namespace riapri::platform::db
