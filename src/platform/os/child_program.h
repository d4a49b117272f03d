#pragma once
// Starting other programs: the only place outside the programs' mains that
// starts or replaces a process (scripts/check-layers holds the others to it).

#include <string>
#include <string_view>
#include <vector>

namespace riapri::platform::os {

// Replaces this process with PROGRAM, given ARGS after its own name. Returns
// only on failure, with the reason ("PROGRAM: <error>").
std::string replace_process(const std::string& program, const std::vector<std::string>& args);

// What a child run to its end did.
struct ChildEnd {
  std::string error;  // it could not be started: the reason; empty otherwise
  bool exited = false;
  int status = 0;  // the exit status when it exited
  bool ok() const { return error.empty() && exited && status == 0; }
};

// Runs PROGRAM with ARGS after its own name, writes INPUT to its standard
// input and waits for it to end. A child that stops reading early is not an
// error here: its exit status says why.
ChildEnd run_with_input(const std::string& program, const std::vector<std::string>& args,
                        std::string_view input);

}  // namespace riapri::platform::os
