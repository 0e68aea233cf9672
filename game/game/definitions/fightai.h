#pragma once

// The table read from "Fight.dat". What the table copies from the script comes with the script
// bindings; the machine is dropped once the constructor is done.
class FightAi final {
 public:
  // Throws what loading the script throws.
  FightAi();
  ~FightAi();
  FightAi(const FightAi&)            = delete;
  FightAi& operator=(const FightAi&) = delete;
};
