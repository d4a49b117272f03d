// riapri-window: the window of riapri, started by `riapri` without a
// subcommand once it has found a display. It takes the same arguments.
#include <iostream>
#include <string>
#include <vector>

#include "gui/window_main.h"
#include "operation/shown_text.h"
#include "platform/os/translation.h"
#include "session/command_line.h"
#include "session/exit_status.h"

int main(int argc, char** argv) {
  namespace session = riapri::session;
  riapri::platform::os::init_translation();
  const std::vector<std::string> args(argv + 1, argv + argc);
  session::CommandLine line;
  try {
    line = session::parse_command_line(args);
  } catch (const session::UsageError& e) {
    std::cerr << riapri::operation::shown(e.what()) << riapri::tr("; try 'riapri --help'")
              << std::endl;
    return session::kExitUsage;
  }
  if (line.command != session::Command::Window) {
    std::cerr << "riapri-window: " << riapri::tr("only the window; the subcommands are riapri's")
              << std::endl;
    return session::kExitUsage;
  }
  return riapri::gui::window_main(session::options_of(line));
}
