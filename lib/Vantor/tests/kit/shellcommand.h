#pragma once

#include <string>

// Command lines for the black-box programs some tests compare against (ffmpeg, unzip,
// python3), run through the system's shell: sh on POSIX (shellcommand_posix.cpp), cmd on Windows
// (shellcommand_win32.cpp), which quote their words differently.
namespace vantor_kit {

struct ShellResult {
  int status = -1;     // the exit status; -1 when a signal ended the command
  std::string output;  // standard output and error, merged
};

ShellResult runShell(const std::string& line);

// `word` as one word of that shell's command line, whatever characters it holds.
std::string shellQuoted(const std::string& word);

}  // namespace vantor_kit
