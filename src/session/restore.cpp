/*
 * Builds the two confirmation texts shown before a restore and decides whether a restore may
 * start, without changing anything. A pending restore is reported first, and only then are the
 * name and folders checked.
 */
#include "session/restore.h"

#include <exception>

#include "operation/observer.h"

namespace riapri::session {

std::string restore_question(std::string_view name, std::string_view data_folder) {
  // Lines are joined with \r\n, so the question keeps Windows line ends wherever it is shown.
  return "Ripristinare la copia di salvataggio " + std::string(name) + " come cartella " +
         std::string(data_folder) +
         "?\r\nLa cartella dati attuale sarà conservata accanto, senza essere "
         "cancellata.\r\nContinuare?";
}

std::string settle_question(const archive::PendingRestore& pending) {
  return "Il ripristino di " + pending.from + " iniziato il " + pending.since +
         " non è terminato.\r\n" +
         (pending.swapped ? "Completarlo ora?"
                          : "Annullarlo ora? La cartella dati resta com'era prima del ripristino.");
}

std::optional<operation::Refusal> restore_refusal(platform::fs::FileSystem& fs,
                                                  const std::string& base,
                                                  const std::string& name) {
  try {
    // An empty text means no restore is pending. A throw from pending_restore_refusal itself also
    // lands in the catch below and is reported as NotRestorable.
    if (std::string pending = archive::pending_restore_refusal(fs, base); !pending.empty()) {
      return operation::Refusal{operation::RefusalKind::RestorePending, std::move(pending)};
    }
    archive::check_restore(fs, base, name);
  } catch (const std::exception& e) {
    // check_restore says what is wrong by throwing: told, not a stop.
    return operation::Refusal{operation::RefusalKind::NotRestorable,
                              operation::error_description(e)};
  }
  return std::nullopt;
}

}  // namespace riapri::session
