#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/program.h"
#include "platform/os/test_point.h"
#include "platform/os/translation.h"

int main(int argc, char** argv) {
  riapri::platform::os::init_translation();
  // A pipe or a file gets the event lines of long work in blocks, not a
  // write each: a larger buffer than the default page makes fewer writes.
  const bool out_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  static char out_buffer[std::size_t{1} << 16];
  if (!out_is_terminal) std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  std::vector<std::string> args(argv + 1, argv + argc);
  riapri::cli::ProgramIo io{std::cout, std::cerr, std::cin, ::isatty(STDIN_FILENO) == 1, nullptr};
  io.out_is_terminal = out_is_terminal;
  io.busy_timeout_ms = riapri::platform::os::test_busy_timeout_ms(io.busy_timeout_ms);
  return riapri::cli::program_main(args, io);
}
