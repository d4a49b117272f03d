#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "operation/context.h"
#include "platform/fs/host.h"
#include "session/commands.h"

namespace riapri::session {

// What a carry-over subcommand is watched for: the company, each archive it
// works on with its year and host path, and the state of the archive it
// writes when the watch began.
class CarryOverCheck {
 public:
  // The archives of `command` for `company`: the archive of `year` (default
  // the new year) for stock-recompute; the closing and the new year's for the
  // others, under `context`'s installation.
  CarryOverCheck(const operation::Context& context, Command command, int company,
                 std::optional<int> year);

  // True iff the archive the subcommand writes is as it was when the check
  // began: same presence, size, modification time and SQLite change
  // counter (so no transaction was committed to it).
  bool written_archive_unchanged() const;

  // "company 1: <what>; closing year 2023: PATH; new year 2024: PATH (missing)".
  std::string line(const std::string& what) const;

  // How a carry-over subcommand whose own result gave exit status `status`
  // ends: a failure (kExitErrors) that left the written archive as it was
  // did nothing, so it stopped (kExitStopped), and `line` says so; a failure
  // that changed it stays done with errors, and `line` says that. Any other
  // status stays, with no line.
  struct End {
    int status;
    std::string line;  // "" when there is nothing to add
  };
  End end(int status) const;

 private:
  struct Archive {
    int year;
    std::string label;  // "closing year", "new year", "year"
    std::filesystem::path host;
    std::string text;
  };
  struct Stamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::string counter;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stamp(const std::filesystem::path& file) const;

  platform::fs::Host* host_;
  int company_;
  std::vector<Archive> archives_;  // the written one last
  Stamp before_;
};

}  // namespace riapri::session
