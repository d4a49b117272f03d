// riapri-docs man|bash-completion FILE: writes riapri's manual page or its
// bash completion, both from the subcommand table. Run by the build.
#include <fstream>
#include <iostream>
#include <string_view>

#include "cli/help.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: riapri-docs man|bash-completion FILE" << std::endl;
    return 64;
  }
  const std::string_view what = argv[1];
  std::string text;
  if (what == "man") {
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
