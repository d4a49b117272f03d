#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace riapri::operation {

// A failure an operation trapped: the procedure that trapped it (the name
// its message shows) and the error's number and description.
struct Failure {
  std::string procedure;
  long number = 0;
  std::string description;
};

// The failure for an exception caught in `procedure`: a platform::Error keeps
// its number and description, any other exception is err::kUnspecified with
// its own text.
Failure failure_of(const std::exception& e, std::string_view procedure);

// What went wrong, as a person is told it: a platform::Error's description
// (never its number), any other exception's own text.
std::string error_description(const std::exception& e);

// "Error N (description)" for a platform::Error, any other exception's own
// text.
std::string error_text(const std::exception& e);

// What an operation reports while it works, in the order it happens, from
// the thread that runs it. An operation's result says what it did; the
// observer only hears about it on the way.
class Observer {
 public:
  virtual ~Observer() = default;

  // The progress text changed: one line of the event list.
  virtual void progress(const std::string& text) = 0;
  // A failure was trapped and the operation goes on or returns; reported
  // once, where it happens.
  virtual void failed(const Failure& failure) = 0;
  // Long work starts (true) or ends (false): a window shows the hourglass.
  virtual void busy(bool /*on*/) {}
  // A copy has written `done` of `total` bytes.
  virtual void copy_progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
  // Called now and then by long loops: a caller that runs the operation on
  // its own event thread may process pending events here.
  virtual void tick() {}
};

// An observer that hears nothing, for callers that only want the result.
class SilentObserver : public Observer {
 public:
  void progress(const std::string&) override {}
  void failed(const Failure&) override {}
};

}  // namespace riapri::operation
