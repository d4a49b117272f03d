#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "operation/context.h"
#include "operation/observer.h"
#include "platform/db/connection.h"

namespace riapri::archive {

// The procedure name the initialisation's failure message shows.
inline constexpr const char* kInitialisationProcedure = "INIZIALIZZAZIONE_FILE";

// Turns company `company`'s new-year archive into an archive for the new
// year: empties the warehouse, VAT, commission and transport movements, the
// payment-schedule entries due before 31 December of the closing year and
// the document tables of every active document type (except DISTINTA_BASE,
// LISTINO_AUTO_1, ORDINE_CLIENTE), and sets the first CONTATORI row's
// counters to 0, and marks the archive as set up by a run
// (operation::mark_set_up). Everything runs on one connection in one
// transaction: it all commits, or nothing does. A missing table of a purge is passed over.
// Reports a progress line before the purge and one before the counters.
// Returns true iff it committed; false after reporting any other failure
// through `observer` (procedure INIZIALIZZAZIONE_FILE). A stop requested by
// a signal rolls everything back and throws platform::os::Interrupted.
bool initialise_new_year(const operation::Context& context, int company,
                         operation::Observer& observer);

// What the initialisation empties and resets, the one list of it: the
// check for new-year work and the verification read it too.

// The counters of the first CONTATORI row that the initialisation resets, in
// the order they are set.
const std::vector<std::string>& reset_counter_names();

// The tables it empties whole, in the order it empties them.
const std::vector<std::string>& emptied_tables();

// The payment-schedule table and the first date (ISO text) whose entries it
// keeps: entries due before 31 December of `closing_year` go.
inline constexpr const char* kScheduleTable = "SCADENZIARIO";
std::string schedule_kept_from(int closing_year);
// The same day as a Jet date literal, as the purge's statement names it.
std::string schedule_cut_off_literal(int closing_year);

// The document tables ("T_" and "C_" + stem) of every active document type of
// the archive's CAUSALI, except the kept stems, in the order it empties
// them. Throws platform::Error when CAUSALI is missing (3704), has no active
// type (no current row) or names a table that is not a plain identifier.
std::vector<std::string> emptied_document_tables(platform::db::Connection& connection);

// The Jet query of the active document types: column `tabella` holds the
// stem of each type's T_ and C_ tables.
inline constexpr const char* kActiveDocumentTypesQuery =
    "select Tipo_Causale,Nome_Tabella_Archiviazione_dati_documento as tabella from "
    "CAUSALI where Attivazione_causale=true";

// The stems of the document types whose T_ and C_ tables keep their rows.
const std::vector<std::string>& kept_document_types();

// True when the document type whose table stem is `stem` keeps the rows of
// its T_ and C_ tables (exact, case-sensitive match).
bool keeps_document_tables(std::string_view stem);

// The tables the initialisation empties for a document type of stem `stem`
// that it does not keep: T_ and C_ followed by the stem without its
// trailing blanks, in that order.
std::vector<std::string> document_tables(std::string_view stem);

}  // namespace riapri::archive
