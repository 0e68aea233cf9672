#pragma once

#include <Vantor/system/timer.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace vantor_kit {

// Drives nested event loops without sleeping: a timer of interval 0 runs the next step of the
// script on each pass of the loop (a step typically injects one synthetic event through
// SystemDispatch). Once the script is done it counts the passes, and after `limit` of them runs
// `onExhausted` once, so a loop that never ends is ended by the test instead of hanging it.
class ScriptedInput {
 public:
  ScriptedInput();
  ScriptedInput(const ScriptedInput&)            = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;

  ScriptedInput& then(std::function<void()> step);
  // A step that waits, pass after pass, until cond holds (for input that the window system
  // delivers later); the waiting passes count against `limit`.
  ScriptedInput& when(std::function<bool()> cond, std::function<void()> step);
  void start();
  void stop();

  bool finished() const { return next == steps.size(); }
  bool exhausted() const { return spent; }
  std::size_t stepsRun() const { return next; }

  int limit = 200;
  // For input the X server delivers: passes run fast while the server is slow, so the script also
  // waits this much real time after its last step (or its start) before it counts as run out.
  std::chrono::milliseconds patience{0};
  std::function<void()> onExhausted;

 private:
  Vantor::Timer timer;
  struct Step {
    std::function<bool()> cond;
    std::function<void()> run;
  };
  std::vector<Step> steps;
  std::size_t next = 0;
  int idle         = 0;
  bool spent       = false;
  std::chrono::steady_clock::time_point lastStep;

  void fire();
};

}  // namespace vantor_kit
