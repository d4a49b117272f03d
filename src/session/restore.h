#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archive/restore.h"
#include "operation/refusal.h"
#include "platform/fs/file_system.h"

namespace riapri::session {

// The question asked before the safety copy `name` is put back as the data
// folder `data_folder`, by the window and the command line alike.
std::string restore_question(std::string_view name, std::string_view data_folder);

// The question asked before a restore left pending is completed (its swap
// was made) or undone.
std::string settle_question(const archive::PendingRestore& pending);

// Why `name` may not be restored into the installation at `base` now,
// changing nothing: a restore left pending (RestorePending), or what
// archive::check_restore finds wrong with the name or the folders
// (NotRestorable). nullopt when it may.
std::optional<operation::Refusal> restore_refusal(platform::fs::FileSystem& fs,
                                                  const std::string& base, const std::string& name);

}  // namespace riapri::session
