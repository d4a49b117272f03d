// riapri-window: the window of riapri, started by `riapri` without a
// subcommand once it has found a display. It takes the same arguments.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "gui/window_main.h"
#include "platform/os/translation.h"

int main(int argc, char** argv) {
  riapri::platform::os::init_translation();
  const std::vector<std::string> args(argv + 1, argv + argc);
  riapri::cli::CommandLine line;
  try {
    line = riapri::cli::parse_command_line(args);
  } catch (const riapri::cli::UsageError& e) {
    std::cerr << e.what() << "; try 'riapri --help'" << std::endl;
    return 64;
  }
  if (line.command != riapri::cli::Command::Window) {
    std::cerr << "riapri-window: only the window; the subcommands are riapri's" << std::endl;
    return 64;
  }
  return riapri::gui::window_main(line);
}
