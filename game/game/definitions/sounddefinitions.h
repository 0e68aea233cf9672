#pragma once

// The table read from "Sfx.dat". What the table copies from the script comes with the script
// bindings; the machine is dropped once the constructor is done.
class SoundDefinitions final {
 public:
  // Throws what loading the script throws.
  SoundDefinitions();
  ~SoundDefinitions();
  SoundDefinitions(const SoundDefinitions&)            = delete;
  SoundDefinitions& operator=(const SoundDefinitions&) = delete;
};
