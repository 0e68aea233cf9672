#include "shellcommand.h"

#include <cstdio>
#include <stdexcept>

namespace vantor_kit {

ShellResult runShell(const std::string& line) {
  ShellResult r;
  // _popen runs the line through cmd /c, which takes the same 2>&1.
  FILE* p = _popen((line + " 2>&1").c_str(), "rb");
  if (p == nullptr) throw std::runtime_error("cannot run " + line);
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.output.append(buf, n);
  // _pclose gives the command's exit code itself; Windows has no signals to end it.
  r.status = _pclose(p);
  return r;
}

std::string shellQuoted(const std::string& word) {
  // cmd keeps what is between double quotes as one word; paths cannot hold a double quote.
  return "\"" + word + "\"";
}

}  // namespace vantor_kit
