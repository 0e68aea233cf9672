#include "devconsole.h"

#include <algorithm>

bool DevConsole::exec(std::string_view line) {
  if (line.empty()) return true;
  for (const std::string& s : output) print(s);
  return std::find(accepted.begin(), accepted.end(), line) != accepted.end();
}

bool DevConsole::autoComplete(std::string& line) {
  if (line.empty()) return true;
  const std::string* match = nullptr;
  for (const std::string& s : accepted) {
    if (s.size() <= line.size() || s.compare(0, line.size(), line) != 0) continue;
    // Only a single candidate completes; several leave the line as typed.
    if (match != nullptr) return false;
    match = &s;
  }
  if (match == nullptr) return false;
  line = *match + " ";
  return true;
}
