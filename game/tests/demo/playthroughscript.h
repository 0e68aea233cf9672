#pragma once

// The play-through as a text file of what the player does, one action a line, each belonging to a
// named step:
//   <step> tap KEY...          presses and lets go of each key in turn
//   <step> press KEY           holds the key down ...
//   <step> release KEY         ... until here
//   <step> pause MS            waits that long
//   <step> await WHAT [resend MS]
//                              waits until WHAT, a sight or a log line the test names for the
//                              step, is there; with resend, the step's actions since its last
//                              await are done again every MS while it waits (for keys a slow
//                              frame lets slip)
// Keys are X key names. '#' starts a comment; blank lines are skipped.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace demorun {

struct PlayAction {
  enum class Kind { Tap, Press, Release, Pause, Await };
  std::string step;
  Kind kind = Kind::Pause;
  std::vector<std::string> keys;  // tap: one or more; press, release: one
  std::string what;               // await
  std::chrono::milliseconds ms{0};      // pause
  std::chrono::milliseconds resend{0};  // await; 0 = never
  int line = 0;
};

// A line that does not follow the form above, named by its number.
class PlayScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<PlayAction> parsePlayScript(const std::string& text);

// The steps in the order they first appear.
std::vector<std::string> stepsOf(const std::vector<PlayAction>& actions);

}  // namespace demorun
