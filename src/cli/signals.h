#pragma once

namespace riapri::cli {

// Output that cannot be written (a reader that went away, `riapri run |
// head`) must not end the program: a failed write is not a failure of the
// work.
void ignore_broken_pipe();

}  // namespace riapri::cli
