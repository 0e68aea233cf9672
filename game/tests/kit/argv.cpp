/*
 * Stores all argument texts before taking pointers to them, since a growing vector could move the
 * strings.
 */
#include "argv.h"

namespace game_kit {

Argv::Argv(std::initializer_list<std::string> args) : Argv(std::vector<std::string>(args)) {}

Argv::Argv(std::vector<std::string> args) {
  texts.push_back("Brisveldan");
  texts.insert(texts.end(), args.begin(), args.end());
  for (auto& t : texts) ptrs.push_back(t.c_str());
}

}  // namespace game_kit
