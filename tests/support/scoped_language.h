#pragma once

#include "platform/os/translation.h"
#include "support/scoped_env.h"

namespace riapri::test {

// Shows riapri's texts under `locale` ("it_IT.UTF-8", "C.UTF-8") for one
// scope, as a program started with LC_ALL=locale would; the caller's
// language comes back after.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* locale)
      : all_("LC_ALL", locale), language_("LANGUAGE", nullptr) {
    platform::os::init_translation();
  }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  // Declared first, so destroyed last: re-reads the variables once they are
  // back.
  struct Reread {
    ~Reread() { platform::os::init_translation(); }
  } reread_;
  ScopedEnv all_;
  ScopedEnv language_;
};

}  // namespace riapri::test
