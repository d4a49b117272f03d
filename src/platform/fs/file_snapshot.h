#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace riapri::platform::fs {

// A consistent state of one file that the tree copy reached, held for as
// long as this object lives: the copy reads the file's bytes, then those of
// `copy_along`, and only then lets it go.
class FileSnapshot {
 public:
  virtual ~FileSnapshot() = default;

  // Names of files in the same folder whose bytes belong to the same state
  // (a write-ahead log), copied right after the file.
  std::vector<std::string> copy_along;
  // Names of files in the same folder that the copy leaves out (a shared
  // index, the journal of a transaction the state does not hold).
  std::vector<std::string> leave_out;
  // The file itself is left out of the copy (a lock file of another
  // program, which means nothing in the copy).
  bool leave_file_out = false;
};

// What the tree copy asks before it copies a file. The file-system layer
// knows bytes only; a layer above that knows a file's format (an archive
// that another program may commit into during the copy) fills this in.
class FileSnapshots {
 public:
  virtual ~FileSnapshots() = default;

  // Called as the copy reaches the regular file `source`, which it holds
  // open as `fd` (to look at, not to move: read with pread), before it
  // copies a byte of it; `fd` stays open until the snapshot is gone, since
  // closing a descriptor of a file drops the process's locks on it.
  // Returns nullptr to have the file copied as it is, else a snapshot held
  // while its bytes are copied. Throws platform::Error when the file cannot
  // be copied in a consistent state.
  virtual std::unique_ptr<FileSnapshot> take(const std::filesystem::path& source, int fd) = 0;
};

}  // namespace riapri::platform::fs
