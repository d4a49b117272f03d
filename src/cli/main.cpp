#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/program.h"
#include "platform/os/translation.h"

int main(int argc, char** argv) {
  riapri::platform::os::init_translation();
  std::vector<std::string> args(argv + 1, argv + argc);
  return riapri::cli::program_main(
      args, {std::cout, std::cerr, std::cin, ::isatty(STDIN_FILENO) == 1, nullptr});
}
