/*
 * Reads the comm file of each task under /proc into a multiset, so threads with equal names count
 * separately.
 */
#include "threadnames.h"

#include <filesystem>
#include <fstream>

namespace game_kit {

std::multiset<std::string> processThreadNames() {
  std::multiset<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream f(it->path() / "comm");
    std::string n;
    // If the file cannot be read, n stays empty and is still counted.
    std::getline(f, n);
    names.insert(n);
  }
  return names;
}

}  // namespace game_kit
