#pragma once

#include <cstddef>
#include <string_view>

class GameScript;

// A script AI state: the state function with its "_Loop" and "_End" companions; none is all ones.
class AiState final {
 public:
  AiState(GameScript& owner, size_t id);

  std::string_view name() const { return mname; }

  size_t funcIni  = size_t(-1);
  size_t funcLoop = size_t(-1);
  size_t funcEnd  = size_t(-1);

 private:
  // The script's own text of the name, not a copy.
  const char* mname = "";
};
