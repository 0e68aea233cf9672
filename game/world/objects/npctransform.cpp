/*
 * Keeps a character's own body while it is changed into a creature, and gives it back later.
 * Building the backup moves the inventory and body names out of the character and copies the rest;
 * save and the loading constructor carry it through a saved game. transformBack restores the
 * values first, then rebuilds the visual from them and drops the backup, which can be undone only
 * once.
 */
#include "npc.h"

#include "game/serialize.h"
#include "graphics/mesh/skeleton.h"
#include "resources.h"

#include <skarda/addon/npc.h>

#include <algorithm>
#include <iterator>
#include <utility>

// The script record is copied, not moved: the character keeps using its own as the creature's, and
// those changes must not reach the backup.
Npc::TransformBack::TransformBack(Npc& self)
    : hnpc(std::make_shared<skarda::INpc>(*self.hnpc)),
      invent(std::move(self.invent)),
      body(std::move(self.body)),
      head(std::move(self.head)),
      vHead(self.vHead),
      vTeeth(self.vTeeth),
      vColor(self.vColor),
      bdColor(self.bdColor),
      skeleton(self.visual.visualSkeleton()) {
  // Moved-from strings hold no promise; the creature starts without its own names.
  self.invent = Inventory();
  self.body.clear();
  self.head.clear();
  std::copy(std::begin(self.talentsSk), std::end(self.talentsSk), talentsSk);
  std::copy(std::begin(self.talentsVl), std::end(self.talentsVl), talentsVl);
}

// Reads in the order save writes: record, inventory, talents and looks, skeleton name. A change on
// one side needs the same change on the other.
Npc::TransformBack::TransformBack(Npc& self, skarda::DaedalusVm& vm, Serialize& fin) {
  fin.readNpc(vm, hnpc);
  hnpc->user_ptr = &self;
  invent.load(fin, self);
  fin.read(talentsSk, talentsVl, body, head, vHead, vTeeth, vColor, bdColor);
  std::string sk;
  fin.read(sk);
  // A name no model has leaves the backup without a skeleton.
  skeleton = Resources::instance() != nullptr ? Resources::loadSkeleton(sk) : nullptr;
}

void Npc::TransformBack::save(Serialize& fout) const {
  fout.write(*hnpc);
  invent.save(fout);
  fout.write(talentsSk, talentsVl, body, head, vHead, vTeeth, vColor, bdColor);
  fout.write(skeleton != nullptr ? std::string_view(skeleton->name()) : std::string_view());
}

void Npc::TransformBack::undo(Npc& self) {
  // What the character learnt in the creature's body stays with it.
  const skarda::INpc& creature = *self.hnpc;
  // Taken before the record is replaced below, since that can free the creature's. A level 5
  // character that reached level 6 as a creature returns at level 6, but with its old talents.
  hnpc->exp                    = creature.exp;
  hnpc->exp_next               = creature.exp_next;
  hnpc->lp                     = creature.lp;
  hnpc->level                  = creature.level;
  std::copy(std::begin(creature.aivar), std::end(creature.aivar), hnpc->aivar);
  self.hnpc   = std::move(hnpc);
  self.invent = std::move(invent);
  self.body   = std::move(body);
  self.head   = std::move(head);
  std::copy(std::begin(talentsSk), std::end(talentsSk), self.talentsSk);
  std::copy(std::begin(talentsVl), std::end(talentsVl), self.talentsVl);
  self.vHead   = vHead;
  self.vTeeth  = vTeeth;
  self.vColor  = vColor;
  self.bdColor = bdColor;
}

void Npc::transformBack() {
  if (transformSpl == nullptr) return;
  transformSpl->undo(*this);
  visual.setVisual(transformSpl->skeleton);
  invalidateTalentOverlays();
  setVisualBody(vHead, vTeeth, bdColor, vColor, body, head);
  // Skips the animation, so the weapon state is already down when the inventory view is rebuilt.
  closeWeapon(true);
  for (uint8_t t = 0; t < TALENT_MAX_Q2; ++t) invalidateTalentOverlays(Talent(t));
  invent.updateView(*this);
  transformSpl.reset();
}
