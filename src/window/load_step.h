#pragma once

#include "run/installation.h"
#include "window/form.h"

namespace riapri::window {

// The window's load step: sets the caption, the two year boxes, enables cmd
// only when the date gate is open (session/date_gate.h; the test is made
// once, here), selects "LOCAL"
// and names the programs folder from the Windows version probe. Traps
// nothing. Reads the environment's clock and version source, which every
// environment has (see operation::Environment).
void load_form(Form& form);

// When the form's years follow the date (Environment::years_follow_date) and
// the date has moved into another year since they were settled, settles
// them again from today's date and shows them as the load step does (year
// boxes, cmd by the date gate). Returns true iff the years changed. Called
// before a run, so that a window left open across the end of a year never
// works with the years of the day it was opened.
bool settle_years_again(Form& form);

// Starts the window again on the closing year `closing`, which the user
// chose: the years no longer follow the date; the year boxes and cmd are
// shown as the load step shows them.
void open_closing_year(Form& form, int closing);

// Shows the installation `choice` of the options in the window's controls:
// cmbSorgente and chkArvex. After the load step.
void show_choice(Form& form, const run::InstallationChoice& choice);

// Where the form's controls say the installation is.
run::InstallationChoice installation_choice(const Form& form);

}  // namespace riapri::window
