#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

namespace skarda {
class DaedalusInstance;
class DaedalusVm;
}  // namespace skarda

// The standard voice messages of the game script: one instance per voice, made on first use.
class SvmDefinitions final {
 public:
  explicit SvmDefinitions(skarda::DaedalusVm& vm) : vm(vm) {}

  // The text of a message reference ("$" + member name) for one voice, valid while the table
  // lives; empty for anything the script lacks.
  std::string_view find(std::string_view speech, int voice);

 private:
  skarda::DaedalusVm& vm;
  // Keyed by voice, so a huge voice number from a script costs one entry, not a list that long.
  std::map<int, std::shared_ptr<skarda::DaedalusInstance>> svm;
};
