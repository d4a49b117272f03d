#pragma once

#include <string>

namespace riapri::operation {

// The convention for what goes wrong above the platform:
//   - what a person is told instead of the work asked for (nothing to
//     check, a target refused, a pending restore, a name that is not a
//     safety copy) is a Refusal value: its kind for the code that decides,
//     its text for the person;
//   - what stops a command midway is an exception (platform::Error and its
//     kin), caught where the command ends and turned into words there
//     (error_description / error_text in operation/observer.h).
enum class RefusalKind {
  NothingToDo,     // nothing there to work on
  BadTarget,       // a file or folder named by the user that may not be used
  RestorePending,  // a restore left unfinished must be completed or undone first
  NotRestorable,   // the name is not a safety copy that can be put back now
};

struct Refusal {
  RefusalKind kind = RefusalKind::NothingToDo;
  std::string text;  // in the user's language, as read from disk (not yet shown())
};

}  // namespace riapri::operation
