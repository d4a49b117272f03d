/*
 * A Shell that needs no user: message_box and offer_next_step take their answers from two queues,
 * fed by queue_answer and queue_step. Every box lands in `messages`, together with the detail and
 * the refused-Yes reason set just before it. Those two are one-shot: the box that uses them moves
 * them into its record and clears them. Pointer changes, event pumping, close requests and copy
 * progress are kept in public fields for inspection, and end_program marks `ended` and throws
 * ProgramEnd.
 */
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "window/shell.h"

namespace riapri::window {

// A shell for tests and scripted use: answers come from a queue (Yes, then
// OK, when it runs dry), and every message box, pointer change and
// end-of-program request is recorded.
class ScriptedShell final : public Shell {
 public:
  struct Message {
    std::string text;
    Buttons buttons;
    Icon icon;
    std::string title;
    std::string detail;           // explain_next_box()
    std::string yes_refused;      // refuse_yes_on_next_box()
    std::vector<NextStep> steps;  // offer_next_step()
  };

  void queue_answer(Answer a) { answers_.push_back(a); }
  // The step the next offer_next_step() returns (None, Close, when none is
  // queued).
  void queue_step(NextStep s) { steps_.push_back(s); }

  Answer message_box(const std::string& text, Buttons buttons, Icon icon,
                     const std::string& title) override {
    // The pending detail and refusal apply to this box only. A refused Yes is only recorded: a
    // queued or default answer can still be Yes.
    messages.push_back(
        {text, buttons, icon, title, std::move(detail_), std::move(yes_refused_), {}});
    detail_.clear();
    yes_refused_.clear();
    if (!answers_.empty()) {
      Answer a = answers_.front();
      answers_.pop_front();
      return a;
    }
    // With the queue empty, question boxes get Yes and every other box gets OK.
    return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::OK;
  }
  NextStep offer_next_step(const std::string& text, Icon icon, const std::string& title,
                           const std::vector<NextStep>& steps) override {
    // The refused-Yes reason is neither recorded nor cleared here, so it carries over to the next
    // message_box.
    messages.push_back({text, Buttons::OK, icon, title, std::move(detail_), {}, steps});
    detail_.clear();
    // With no queued step the answer is None, so execute_from_window leaves form.next_step at
    // None.
    if (steps_.empty()) return NextStep::None;
    const NextStep s = steps_.front();
    steps_.pop_front();
    return s;
  }
  void explain_next_box(const std::string& cause) override { detail_ = cause; }
  void refuse_yes_on_next_box(const std::string& reason) override { yes_refused_ = reason; }
  void set_pointer(Pointer p) override { pointer = p; }
  void do_events() override { ++events_processed; }
  [[noreturn]] void end_program(int status) override {
    ended = true;
    // Throwing unwinds the work at the point where the program would end, and the status travels
    // in the exception.
    throw ProgramEnd{status};
  }
  void close_main_window() override { ++close_requests; }
  void copy_progress(std::uint64_t done, std::uint64_t total) override {
    last_copy_done = done;
    last_copy_total = total;
  }

  std::vector<Message> messages;
  Pointer pointer = Pointer::Default;
  long events_processed = 0;
  int close_requests = 0;
  bool ended = false;
  std::uint64_t last_copy_done = 0, last_copy_total = 0;

 private:
  std::deque<Answer> answers_;
  std::deque<NextStep> steps_;
  std::string detail_, yes_refused_;
};

}  // namespace riapri::window
