/*
 * Builds one script image whose instances have intact, missing, broken, foreign or looping
 * parents. The constructor fills the builder and keeps the symbol indices; each vm() call loads a
 * new machine from that builder and binds the game classes to it.
 */
#include "npcscript.h"

#include <skarda_kit/vm_fixture.h>

namespace SavesKit {

NpcScript::NpcScript() {
  skarda_kit::declare_game_classes(b);
  b.class_("C_OTHER", 0);
  b.prototype("NPC_DEFAULT", "C_NPC", "P");
  hero                               = b.instance("PC_HERO", "NPC_DEFAULT", "P");
  direct                             = b.instance("VLK_1", "C_NPC", "P");
  notInstance                        = b.int_var("SOME_INT");
  orphan                             = b.instance("ORPHAN", "", "P");
  brokenChain                        = b.instance("BROKEN", "", "P");
  b.record(brokenChain).parent_index = 999;
  otherClass                         = b.instance("OTHER_1", "C_OTHER", "P");
  const uint32_t loopA               = b.prototype("LOOP_A", "", "P");
  const uint32_t loopB               = b.prototype("LOOP_B", "LOOP_A", "P");
  // LOOP_B must exist before LOOP_A can point to it, so the cycle is closed here: CYCLIC, LOOP_A,
  // LOOP_B, LOOP_A again.
  b.record(loopA).parent_index       = int32_t(loopB);
  cyclic                             = b.instance("CYCLIC", "LOOP_A", "P");
  b.code().label("P").op(skarda::DaedalusOpcode::RSR);
}

std::unique_ptr<skarda::DaedalusVm> NpcScript::vm() const {
  auto v = std::make_unique<skarda::DaedalusVm>(b.load());
  skarda_kit::bind_game_classes(*v);
  return v;
}

}  // namespace SavesKit
