#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs/file_snapshot.h"
#include "platform/fs/host.h"
#include "platform/fs/path_map.h"

namespace riapri::platform::fs {

// Attributes of the runtime's directory lookup.
inline constexpr int kAttrNormal = 0;
inline constexpr int kAttrDirectory = 16;

// A text file opened for appending (the run's log file).
class TextFile {
 public:
  virtual ~TextFile() = default;
  // Writes `utf8_text` between double quotation marks, then CR LF, in
  // Windows-1252; a character that code page lacks is written as '?'.
  // Throws platform::Error when the write fails (full disk).
  virtual void write_quoted_line(std::string_view utf8_text) = 0;
};

// The file-system layer. Every path is a Windows path text; the layer maps
// it to the host through its PathMap. Failures throw platform::Error.
// host() serves what has a host path only (the settings file, restore's
// folders, the plan's sizes, the reports).
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual const PathMap& paths() const = 0;

  // The host under the PathMap.
  virtual Host& host() = 0;

  // True when `path` names an existing folder.
  virtual bool folder_exists(std::string_view path) = 0;

  // The runtime's directory lookup: the name of the entry `path` names when
  // it matches `attributes`, else "". With kAttrNormal only ordinary files
  // match (read-only and archive included; hidden, system and folders not);
  // with kAttrDirectory folders match too.
  virtual std::string dir(std::string_view path, int attributes) = 0;

  // Makes one folder; its parent must exist (else err::kPathNotFound). It
  // takes the owner, group and permissions of its parent.
  virtual void make_folder(std::string_view path) = 0;

  // Copies the tree `source` into `destination` (the name of the copy
  // itself), merging into an existing destination and overwriting files of
  // the same name. Each file is written under a temporary name in its
  // destination folder and renamed over the target. Links are copied as
  // links and never followed in the destination; holes, owners, modes and
  // times are kept. `snapshots`, when given, is asked before each file. A
  // missing source gives err::kPathNotFound.
  virtual void copy_folder(std::string_view source, std::string_view destination,
                           const CopyProgress& progress = {},
                           FileSnapshots* snapshots = nullptr) = 0;

  // Copies the tree `source` to `destination` as copy_folder does, but as
  // one whole: built under a temporary name beside `destination`, it takes
  // that name only when complete. An existing `destination` is replaced in
  // one step by the new copy plus the entries only it held. Leftover
  // temporary copies beside `destination` are removed first; on failure
  // nothing under `destination` changes.
  virtual void copy_folder_whole(std::string_view source, std::string_view destination,
                                 const CopyProgress& progress = {},
                                 FileSnapshots* snapshots = nullptr) = 0;

  // Opens a text file for appending, creating it when missing; a new file
  // takes the owner and group of its folder. Never through a link: a link
  // in place of the file or its folder, or a file with a second name, gives
  // err::kPathFileAccess.
  virtual std::unique_ptr<TextFile> open_append(std::string_view path) = 0;
};

// The real file system of this machine, through `paths`, over a host of its
// own.
std::unique_ptr<FileSystem> make_host_file_system(PathMap paths);

// The same over `host`, which must outlive it.
std::unique_ptr<FileSystem> make_host_file_system(PathMap paths, Host& host);

}  // namespace riapri::platform::fs
