/*
 * Tests the translation layer: how the language is chosen from LANGUAGE, LC_ALL, LC_MESSAGES and
 * LANG, how texts are looked up in the catalogue, how fill_in places numbered values, and how
 * amounts, dates, times and counts are written per language. LocaleEnvironment sets the four
 * variables and calls init_translation, so each case starts from a fresh choice. Its destructor
 * restores the caller's values and initialises again.
 */
#include "platform/os/translation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace riapri::platform::os {
namespace {

// Sets the locale variables for one test and puts the caller's back after.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* language, const char* lc_all, const char* lc_messages,
                    const char* lang) {
    // Saves each variable's value, or its absence, in the slot of its name in kNames before
    // anything is overwritten.
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_[index(name)] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    set("LANGUAGE", language);
    set("LC_ALL", lc_all);
    set("LC_MESSAGES", lc_messages);
    set("LANG", lang);
    // Called once all four variables are set, so the translation layer takes up the new values
    // together.
    init_translation();
  }
  ~LocaleEnvironment() {
    for (const char* name : kNames) {
      const auto& v = saved_[index(name)];
      set(name, v ? v->c_str() : nullptr);
    }
    // Initialising again after the restore keeps a later test from seeing this test's language.
    init_translation();
  }

 private:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // Maps a name to its slot in kNames; a name not listed falls back to slot 0, though only listed
  // names are passed here.
  static std::size_t index(const char* name) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (std::string(kNames[i]) == name) return i;
    }
    return 0;
  }
  // A null value unsets the variable, which is how the cases and the saved state express absence.
  static void set(const char* name, const char* value) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  std::optional<std::string> saved_[4];
};

TEST(Translation, LanguageComesFromTheEnvironmentInTheUsualOrder) {
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {nullptr, "it_IT.UTF-8", nullptr, nullptr, "it"},
      {nullptr, "C.UTF-8", nullptr, nullptr, "en"},
      {nullptr, nullptr, nullptr, "it_IT.UTF-8", "it"},
      {nullptr, nullptr, "it_IT.UTF-8", "C.UTF-8", "it"},
      {nullptr, "C.UTF-8", "it_IT.UTF-8", "it_IT.UTF-8", "en"},  // LC_ALL wins
      {"it", nullptr, nullptr, "en_US.UTF-8", "it"},             // LANGUAGE wins...
      {"it", "C", nullptr, nullptr, "en"},                       // ...but not over C
      {"fr:it", nullptr, nullptr, "it_IT.UTF-8", "it"},          // the first one we have
      {nullptr, nullptr, nullptr, nullptr, "en"},
  };
  // Each row gives the four variables, with nullptr for unset, and the expected language; the
  // trace joins them with "-" for unset so a failing row is named.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lc_all ? c.lc_all : "-") +
                 " " + (c.lc_messages ? c.lc_messages : "-") + " " + (c.lang ? c.lang : "-"));
    LocaleEnvironment env(c.language, c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(language(), c.expected);
    // The same rows also check that tr follows the chosen language, through one catalogue entry.
    EXPECT_STREQ(tr("Exit status:"),
                 std::string(c.expected) == "it" ? "Stato di uscita:" : "Exit status:");
  }
}

TEST(Translation, TableTextsAndUnknownTextsAndAccents) {
  LocaleEnvironment env(nullptr, "it_IT.UTF-8", nullptr, nullptr);
  // A text marked in a table is translated where it is shown, as a view too.
  constexpr const char* kMarked = tr_noop("wrong usage");
  EXPECT_STREQ(kMarked, "wrong usage");
  EXPECT_STREQ(tr(kMarked), "uso errato");
  // tr also takes a view that is not null-terminated: the first 11 characters of the longer text
  // are looked up as "wrong usage".
  EXPECT_EQ(tr(std::string_view("wrong usage, and more").substr(0, 11)), "uso errato");
  // A text the catalogue does not hold comes back as it is.
  EXPECT_STREQ(tr("no such text in the catalogue"), "no such text in the catalogue");
  // An empty view gives an empty text.
  EXPECT_EQ(tr(std::string_view()), "");
  // UTF-8 whatever the character type locale ("C" here).
  const std::string settings = tr(
      "Settings: the default settings file, then --config FILE, then RIAPRI_JET_USER, "
      "RIAPRI_JET_PASSWORD and RIAPRI_DRIVES=\"C=/srv/c;D=/srv/d\", then --drive. Without a drive "
      "map, C: is $WINEPREFIX/drive_c, else ~/.wine/drive_c.");
  // The accented letter is searched for as its UTF-8 bytes, C3 A8, in the translated help.
  EXPECT_NE(settings.find("C: \xC3\xA8 $WINEPREFIX"), std::string::npos) << settings;
}

// In fill_in, {n} takes the n-th value counting from 1, and values may be used in any order or
// more than once. A brace that names no given value stays as written, and text put in is not
// scanned again, so "{2}" inside a value survives.
TEST(Translation, FillInPutsValuesInTheirPlaces) {
  struct Case {
    const char* pattern;
    std::initializer_list<std::string_view> values;
    const char* expected;
  } cases[] = {
      {"{1} of {2}", {"3", "7"}, "3 of 7"},
      {"{2} before {1}", {"a", "b"}, "b before a"},
      {"{1}{1}", {"x"}, "xx"},
      {"{3} {} {x} {", {"a"}, "{3} {} {x} {"},  // braces naming no value stay
      {"end {1}", {"{2}", "no"}, "end {2}"},    // values are not read again
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fill_in(c.pattern, c.values), c.expected) << c.pattern;
  }
}

// Amounts are rounded to two decimals half away from zero, so 0.125 gives 0,13 and 999.999 carries
// to 1.000,00; a result that rounds to zero loses its sign. Italian groups thousands with "." and
// uses "," for decimals, and English does the reverse.
TEST(Translation, FormsFollowTheLanguage) {
  struct Case {
    double amount;
    const char* italian;
    const char* english;
  } amounts[] = {
      {0, "0,00", "0.00"},
      {1234.56, "1.234,56", "1,234.56"},
      {-1234567.891, "-1.234.567,89", "-1,234,567.89"},
      {999.999, "1.000,00", "1,000.00"},
      {0.125, "0,13", "0.13"},   // half away from zero,
      {-0.004, "0,00", "0.00"},  // no "-0,00"
      {100, "100,00", "100.00"},
  };
  {
    LocaleEnvironment env(nullptr, "it_IT.UTF-8", nullptr, nullptr);
    for (const Case& c : amounts) EXPECT_EQ(amount_text(c.amount), c.italian) << c.amount;
    // Italian dates are day/month/year with zero-padded fields; the English case below is
    // year-month-day and takes a LocalDateTime.
    EXPECT_EQ(date_text(2024, 1, 9), "09/01/2024");
    EXPECT_EQ(time_text(7, 5), "07:05");
    // Counts have no decimals and are grouped like amounts; -999 is too short to need a separator.
    EXPECT_EQ(count_text(1234567), "1.234.567");
    EXPECT_EQ(count_text(-999), "-999");
  }
  {
    LocaleEnvironment env(nullptr, "C.UTF-8", nullptr, nullptr);
    for (const Case& c : amounts) EXPECT_EQ(amount_text(c.amount), c.english) << c.amount;
    EXPECT_EQ(date_text(LocalDateTime{2024, 1, 9, 0, 0, 0}), "2024-01-09");
    EXPECT_EQ(count_text(1000), "1,000");
  }
}

}  // namespace
}  // namespace riapri::platform::os
