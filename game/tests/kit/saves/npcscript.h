#pragma once

#include <skarda/vm.h>
#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <memory>

namespace SavesKit {

// A script with C_NPC bound to the character record and every kind of chain that reading a
// character record walks: an instance through a prototype, a direct instance, a symbol that is
// no instance, instances without a parent or with a broken one, an instance of another class
// and one whose prototypes name each other.
struct NpcScript {
  skarda_kit::ScriptBuilder b;
  uint32_t hero = 0, direct = 0, notInstance = 0, orphan = 0, brokenChain = 0, otherClass = 0, cyclic = 0;

  NpcScript();
  std::unique_ptr<skarda::DaedalusVm> vm() const;
};

}  // namespace SavesKit
