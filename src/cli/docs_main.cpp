// riapri-docs man|man-it|bash-completion FILE: writes riapri's manual page
// (English, or Italian from the catalogue) or its bash completion, all from
// the subcommand table. Run by the build.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>

#include "cli/help.h"
#include "platform/os/translation.h"

namespace {

// The texts of `locale`, whatever the environment the build runs in.
void speak(const char* locale) {
  ::unsetenv("LANGUAGE");
  ::setenv("LC_ALL", locale, 1);
  riapri::platform::os::init_translation();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: riapri-docs man|man-it|bash-completion FILE" << std::endl;
    return 64;
  }
  const std::string_view what = argv[1];
  std::string text;
  if (what == "man") {
    speak("C.UTF-8");
    text = riapri::cli::man_page();
  } else if (what == "man-it") {
    speak("it_IT.UTF-8");
    if (!riapri::platform::os::italian()) {
      std::cerr << "riapri-docs: the Italian manual page needs the it_IT.UTF-8 locale "
                   "(locale-gen) and the catalogue beside the build"
                << std::endl;
      return 1;
    }
    text = riapri::cli::man_page();
  } else if (what == "bash-completion") {
    text = riapri::cli::bash_completion();
  } else {
    std::cerr << "riapri-docs: unknown document " << what << std::endl;
    return 64;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "riapri-docs: cannot write " << argv[2] << std::endl;
    return 1;
  }
  return 0;
}
