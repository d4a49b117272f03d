#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/program.h"
#include "platform/os/test_point.h"
#include "platform/os/translation.h"

int main(int argc, char** argv) {
  riapri::platform::os::init_translation();
  std::vector<std::string> args(argv + 1, argv + argc);
  riapri::cli::ProgramIo io{std::cout, std::cerr, std::cin, ::isatty(STDIN_FILENO) == 1, nullptr};
  io.busy_timeout_ms = riapri::platform::os::test_busy_timeout_ms(io.busy_timeout_ms);
  return riapri::cli::program_main(args, io);
}
