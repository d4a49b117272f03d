/*
 * Picks today's first free safety-copy folder name and copies a folder into it, reporting to an
 * observer. next_safety_copy_folder tries numbered stamped names until one has no entry;
 * copy_safety_folder takes that name, shows progress and busy state, copies through
 * copy_folder_whole with archive snapshots, and turns any exception into a reported failure and
 * nullopt.
 */
#include "archive/safety_copy.h"

#include <exception>

#include "layout/installation_layout.h"
#include "platform/db/archive_snapshot.h"
#include "platform/os/error.h"
#include "platform/os/test_point.h"

namespace riapri::archive {

std::string next_safety_copy_folder(const operation::Context& context) {
  const platform::os::LocalDateTime today = context.clock().now();
  for (int n = 1;; ++n) {
    const std::string candidate =
        context.installation.base +
        layout::folder_name(layout::stamped_folder(layout::FolderKind::SafetyCopy, today, n));
    // A status check that throws counts the name as taken, so the loop moves to the next number
    // instead of failing.
    try {
      if (!context.fs().host().status(context.paths().to_host(candidate)).exists())
        return candidate;
    } catch (const platform::Error&) {
      // Two entries of that name in different cases: taken too.
    }
  }
}

std::optional<std::string> copy_safety_folder(const operation::Context& context,
                                              const std::string& folder,
                                              operation::Observer& observer) {
  try {
    const std::string destination = next_safety_copy_folder(context);
    observer.progress("BACKUP DI SICUREZZA DEGLI ARCHIVI IN CORSO...");
    observer.busy(true);
    observer.tick();
    // Each archive is copied in one committed state, and the copy takes its
    // name only when whole.
    platform::db::ArchiveSnapshots snapshots(context.busy_timeout_ms());
    bool halfway = false;
    context.fs().copy_folder_whole(
        folder, destination,
        [&observer, &halfway](std::uint64_t done, std::uint64_t total) {
          observer.copy_progress(done, total);
          // Fires once, at the first callback reaching half: with total 1000, at done 500; with
          // total 0, at the first call.
          if (!halfway && done * 2 >= total) {
            halfway = true;
            platform::os::test_point("safety copying");
          }
        },
        &snapshots);
    observer.progress("");
    observer.busy(false);
    return destination;
  } catch (const std::exception& e) {
    observer.failed(operation::failure_of(e, kSafetyCopyProcedure));
    return std::nullopt;
  }
}

}  // namespace riapri::archive
