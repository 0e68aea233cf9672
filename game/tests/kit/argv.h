#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace game_kit {

// An argument list as main receives it: the program's name first, then the arguments.
class Argv {
 public:
  Argv(std::initializer_list<std::string> args);
  explicit Argv(std::vector<std::string> args);

  int argc() const { return int(ptrs.size()); }
  const char** argv() { return ptrs.data(); }

 private:
  std::vector<std::string> texts;
  std::vector<const char*> ptrs;
};

}  // namespace game_kit
