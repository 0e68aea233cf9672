#include "shellcommand.h"

#include <sys/wait.h>
#include <cstdio>
#include <stdexcept>

namespace vantor_kit {

ShellResult runShell(const std::string& line) {
  ShellResult r;
  FILE* p = popen((line + " 2>&1").c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot run " + line);
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.output.append(buf, n);
  const int st = pclose(p);
  r.status     = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string shellQuoted(const std::string& word) {
  // Inside single quotes only the quote itself needs care: it closes, is escaped, and opens again.
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace vantor_kit
