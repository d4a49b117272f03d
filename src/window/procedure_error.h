#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "operation/observer.h"
#include "platform/os/error.h"
#include "window/shell.h"

namespace riapri::window {

// "Error " + number + " (" + description + ") in procedure " + procedure +
// " of Form frmRiapri".
std::string procedure_error_text(long number, std::string_view description,
                                 std::string_view procedure);

// Shows the failure message of a procedure that traps its own errors: OK
// button, no icon, the application's default title.
void report_failure(Shell& shell, const operation::Failure& failure);

// The same for an exception caught in `procedure` (see operation::failure_of).
void report_procedure_error(Shell& shell, const std::exception& e, std::string_view procedure);

}  // namespace riapri::window
