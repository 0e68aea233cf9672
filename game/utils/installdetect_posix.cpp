#include "utils/installdetect.h"

// Linux has no program-files folders of its own: the game is found where Steam or a Wine prefix
// keeps it.
std::vector<InstallDetect::Root> InstallDetect::systemRoots() {
  return defaultRoots(Environment::fromProcess());
}
