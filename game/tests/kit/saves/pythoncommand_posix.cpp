#include "pythoncommand.h"

#include <filesystem>

// The system interpreter when there is one: version-manager shims cost a second a call.
std::string SavesKit::pythonCommand() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}
