/*
 * Assembles what a character looks like: skeleton, body and head meshes, armour, weapons, overlays
 * and torch. A new skeleton re-evaluates the talent overlays, and one loaded by name also replaces
 * the physics capsule. Body meshes come from the world, built with texture and colour numbers
 * stored on the character, so armour can be put on or taken off later in the same skin. Names of
 * talent and torch overlays are derived from the skeleton's scheme, so the skeleton has to be set
 * first.
 */
#include "npc.h"

#include "game/gamescript.h"
#include "game/itmflags.h"
#include "graphics/mesh/skeleton.h"
#include "resources.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <string>

namespace {

// name + ext, without a second dot when the name already ends in one.
std::string withExt(std::string_view name, std::string_view ext) {
  // Without this an empty name would become a bare extension such as ".MMB" and be looked up as a
  // mesh.
  if (name.empty()) return {};
  std::string r(name);
  if (r.back() == '.') r.pop_back();
  r += ext;
  return r;
}

}  // namespace

void Npc::setVisual(const Skeleton* sk) {
  visual.setVisual(sk);
  // Overlay names start with the skeleton's scheme, so those for the new skeleton have to be
  // chosen again.
  invalidateTalentOverlays();
}

void Npc::setVisual(std::string_view name) {
  setVisual(Resources::loadSkeleton(name));
  DynamicWorld* dyn = owner.physic();
  // Without a physics world only the look changes and the existing capsule stays.
  if (dyn == nullptr) return;
  // The old capsule goes when the new one replaces it.
  physic = dyn->ghostObj(visual.visualSkeleton());
  // A fresh capsule knows neither its character nor its place; both are handed over here, as in
  // setPhysic.
  physic.setUserPointer(this);
  physic.setPosition(position());
  physic.setRotation(angle);
}

void Npc::setVisualBody(int32_t headTex, int32_t teethTex, int32_t bodyTex, int32_t bodyColor,
                        std::string_view bodyName, std::string_view headName) {
  // These fields must be set before the views are built, because updateArmor reads them again now
  // and on every later armour change.
  body    = bodyName;
  head    = headName;
  // The record keeps the body's texture number in bdColor and its colour in vColor.
  vHead   = headTex;
  vTeeth  = teethTex;
  bdColor = bodyTex;
  vColor  = bodyColor;

  auto headMesh = owner.addView(withExt(head, ".MMB"), vHead, vTeeth, vColor);
  auto bodyMesh = owner.addView(withExt(body, ".ASC"), bdColor, 0, vColor);
  visual.setVisualBody(*this, std::move(headMesh), std::move(bodyMesh), vColor);
  // The bare body was just attached, so worn armour has to be put back over it.
  updateArmor();
  durtyTranform |= TR_Pos;
}

void Npc::updateArmor() {
  if (const Item* armor = invent.currentArmor()) {
    // Only a real armour changes the body; anything else in that slot leaves it as it is.
    if (armor->hitem == nullptr || (uint32_t(armor->hitem->main_flag) & ITM_CAT_ARMOR) == 0) return;
    // Armour brings its own body mesh but keeps the character's texture and colour.
    visual.setArmor(*this, owner.addView(armor->hitem->visual_change, bdColor, 0, vColor));
    return;
  }
  // With nothing worn, the plain body is rebuilt from the stored name, which is also how taking
  // armour off restores it.
  visual.setBody(*this, owner.addView(withExt(body, ".ASC"), bdColor, 0, vColor), vColor);
}

void Npc::setFatness(float f) {
  bdFatness = f;
  visual.setFatness(f);
}

// The trailing underscore keeps the third parameter from hiding the member array sz.
void Npc::setScale(float sx, float sy, float sz_) {
  sz[0] = sx;
  sz[1] = sy;
  sz[2] = sz_;
  durtyTranform |= TR_Scale;
  physic.setScale(Vantor::Vec3{sx, sy, sz_});
}

DynamicWorld::NpcItem Npc::setPhysic(DynamicWorld::NpcItem&& item) {
  // Swaps capsules: the old one is moved out and returned, so the caller owns it and decides how
  // long it lives. The new one is then bound to this character at its present place and heading.
  DynamicWorld::NpcItem old = std::move(physic);
  physic                    = std::move(item);
  physic.setUserPointer(this);
  physic.setPosition(position());
  physic.setRotation(angle);
  return old;
}

bool Npc::hasOverlay(std::string_view name) const { return hasOverlay(Resources::loadSkeleton(name)); }

// A skeleton that could not be loaded counts as an overlay that is not worn.
bool Npc::hasOverlay(const Skeleton* sk) const { return sk != nullptr && visual.hasOverlay(sk); }

void Npc::addOverlay(std::string_view name, uint64_t time) { addOverlay(Resources::loadSkeleton(name), time); }

void Npc::addOverlay(const Skeleton* sk, uint64_t time) {
  // A duration becomes an end time: 3000 at tick 10000 is passed on as 13000. Zero stays zero,
  // which is what the talent and torch overlays use.
  if (time != 0) time += owner.tickCount();
  visual.addOverlay(sk, time);
}

void Npc::delOverlay(std::string_view name) { visual.delOverlay(name, &Resources::loadSkeleton); }

void Npc::delOverlay(const Skeleton* sk) { visual.delOverlay(sk); }

void Npc::invalidateTalentOverlays() {
  for (Talent t : {TALENT_1H, TALENT_2H, TALENT_BOW, TALENT_CROSSBOW, TALENT_ACROBAT}) invalidateTalentOverlays(t);
}

void Npc::invalidateTalentOverlays(Talent t) {
  const std::string_view scheme = visual.visualSkeletonScheme();
  // Without a scheme no overlay name can be formed, so nothing is added or removed.
  if (scheme.empty()) return;
  const std::string s(scheme);
  const int32_t lvl = talentSkill(t);

  // Keeps at most one of the two overlays for levels 0 to 2: none, the first or the second. Going
  // from 1 to 2 removes the first before adding the second; any other level leaves both as they
  // are.
  auto pair = [&](const char* first, const char* second) {
    const std::string a = s + first, b = s + second;
    switch (lvl) {
      case 0:
        delOverlay(a);
        delOverlay(b);
        break;
      case 1:
        addOverlay(a, 0);
        delOverlay(b);
        break;
      case 2:
        delOverlay(a);
        addOverlay(b, 0);
        break;
      default:
        break;
    }
  };
  switch (t) {
    case TALENT_1H:
      pair("_1HST1.MDS", "_1HST2.MDS");
      break;
    case TALENT_2H:
      pair("_2HST1.MDS", "_2HST2.MDS");
      break;
    case TALENT_BOW:
      pair("_BOWT1.MDS", "_BOWT2.MDS");
      break;
    case TALENT_CROSSBOW:
      pair("_CBOWT1.MDS", "_CBOWT2.MDS");
      break;
    case TALENT_ACROBAT:
      // Acrobatics has a single overlay, worn at every level other than 0.
      if (lvl == 0)
        delOverlay(s + "_ACROBATIC.MDS");
      else
        addOverlay(s + "_ACROBATIC.MDS", 0);
      break;
    default:
      break;
  }
}

void Npc::setSword(MeshObjects::Mesh&& m) {
  visual.setSword(std::move(m));
  // The mesh must be in place first, since this call then fits it to the weapons the inventory
  // holds as current. The two setters below follow the same order.
  updateWeaponSkeleton();
}

void Npc::setRangedWeapon(MeshObjects::Mesh&& m) {
  visual.setRangedWeapon(std::move(m));
  updateWeaponSkeleton();
}

void Npc::setShield(MeshObjects::Mesh&& m) {
  visual.setShield(std::move(m));
  updateWeaponSkeleton();
}

void Npc::setMagicWeapon(Effect&& e) { visual.setMagicWeapon(std::move(e), owner); }

void Npc::setSlotItem(MeshObjects::Mesh&& m, std::string_view slot) { visual.setSlotItem(std::move(m), slot); }

void Npc::setStateItem(MeshObjects::Mesh&& m, std::string_view slot) { visual.setStateItem(std::move(m), slot); }

void Npc::setAmmoItem(MeshObjects::Mesh&& m, std::string_view slot) { visual.setAmmoItem(std::move(m), slot); }

void Npc::clearSlotItem(std::string_view slot) { visual.clearSlotItem(slot); }

void Npc::updateWeaponSkeleton() {
  visual.updateWeaponSkeleton(invent.currentMeleeWeapon(), invent.currentRangedWeapon());
}

bool Npc::isUsingTorch() const { return visual.isUsingTorch(); }

bool Npc::toggleTorch() {
  // The new state is worked out before the switch and returned, so true means the torch is now in
  // hand.
  const bool lit = !isUsingTorch();
  setTorch(lit);
  return lit;
}

void Npc::setTorch(bool use) {
  // Repeating the current state does nothing, so the torch overlay is not added a second time.
  if (use == isUsingTorch()) return;
  const std::string overlay = std::string(visual.visualSkeletonScheme()) + "_TORCH.MDS";
  visual.setTorch(use, owner);
  if (use)
    addOverlay(overlay, 0);
  else
    delOverlay(overlay);
}

void Npc::dropTorch(bool burnout) {
  // Ends here when no torch is held, so callers such as onNoHealth need not check first.
  if (!isUsingTorch()) return;
  // The torch goes out in any case; only the dropped item needs the hand's bone.
  setTorch(false);
  const Skeleton* sk = visual.visualSkeleton();
  if (sk == nullptr) return;

  GameScript* script = owner.script();
  const size_t node  = sk->findNode("ZS_LEFTHAND", Skeleton::none);
  if (script == nullptr || node == Skeleton::none) return;
  // A torch that burned out leaves a different item behind than one dropped while still burning.
  const size_t torch = script->findSymbolIndex(burnout ? "ItLsTorchburned" : "ItLsTorchburning");
  // If the script does not define the item, the torch is gone from the hand and nothing appears in
  // the world.
  if (torch == size_t(-1)) return;
  const Pose& pose = visual.pose();
  // A node at or beyond the pose's bone count has no matrix of its own there.
  const auto m = node < pose.boneCount() ? pose.bone(node) : visual.transform();
  owner.addItemDyn(torch, m, instanceSymbol());
}
