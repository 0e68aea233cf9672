#pragma once

#include <Vantor/system/vantorsignal.h>

#include <string>
#include <string_view>
#include <vector>

// The console's command interpreter. In its least form it knows no commands of its own: only the
// lines in `accepted` run (and succeed), and every line in `output` is printed while one runs, so a
// window over it can be driven as the full command table will drive it.
class DevConsole {
 public:
  // Runs a line; false when it is no known command. An empty line matches and does nothing.
  bool exec(std::string_view line);
  // Completes a partly typed command in place; true when it changed the line (or it is empty).
  bool autoComplete(std::string& line);

  Vantor::Signal<void(std::string_view)> print;

  std::vector<std::string> accepted;
  std::vector<std::string> output;
};
