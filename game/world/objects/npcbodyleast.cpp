// The least body and weapon members: what the record's construction, load and transformation
// need of them before the body and fight code give them their full form.
#include "npc.h"

#include <skarda/addon/npc.h>

void Npc::setVisual(const Skeleton* sk) {
  visual.setVisual(sk);
  invalidateTalentOverlays();
}

void Npc::setVisualBody(int32_t headTex, int32_t teethTex, int32_t bodyTex, int32_t bodyColor,
                        std::string_view bodyName, std::string_view headName) {
  vHead   = headTex;
  vTeeth  = teethTex;
  bdColor = bodyTex;
  vColor  = bodyColor;
  body    = std::string(bodyName);
  head    = std::string(headName);
  durtyTranform |= TR_Pos;
}

void Npc::invalidateTalentOverlays() {
  for (Talent t : {TALENT_1H, TALENT_2H, TALENT_BOW, TALENT_CROSSBOW, TALENT_ACROBAT}) invalidateTalentOverlays(t);
}

// Without an animation solver there are no overlays to exchange.
void Npc::invalidateTalentOverlays(Talent) {}

void Npc::updateAnimation(uint64_t, bool) {
  updateTransform();
}

bool Npc::closeWeapon(bool) {
  if (weaponSt == WeaponState::NoWeapon) return true;
  weaponSt         = WeaponState::NoWeapon;
  castLevel        = CS_NoCast;
  currentSpellCast = uint64_t(-1);
  castNextTime     = 0;
  if (hnpc != nullptr) hnpc->weapon = 0;
  return true;
}

bool Npc::toggleTorch() {
  torchInHand = !torchInHand;
  return true;
}
