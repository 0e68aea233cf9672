#include "pythoncommand.h"

// Windows' installers put python.exe on the PATH, with no python3.exe beside it. A path such as
// /usr/bin/python3 would be no use here even where it exists: under Wine it names the Linux host's
// file, which cmd cannot start.
std::string SavesKit::pythonCommand() {
  return "python";
}
