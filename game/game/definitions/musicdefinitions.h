#pragma once

#include <memory>

namespace skarda {
class DaedalusVm;
}

// The table read from "Music.dat". The machine over the script stays for the table's lifetime, since
// entries are built from it on demand; the entries themselves come with the script bindings.
class MusicDefinitions final {
 public:
  // Throws what loading the script throws.
  MusicDefinitions();
  ~MusicDefinitions();
  MusicDefinitions(const MusicDefinitions&)            = delete;
  MusicDefinitions& operator=(const MusicDefinitions&) = delete;

 private:
  std::unique_ptr<skarda::DaedalusVm> vm;
};
