/*
 * Keeps a model's body, head, weapons, slot items, torch and effects in step with one pose. Each
 * attachment stores a bone name and the node index found for it; a new skeleton makes
 * rebindAttaches look the names up again. Placement runs one way: pos goes into the pose, the pose
 * gives bone matrices, and syncAttaches hands these to the views. Several setters only bind a
 * mesh, which then stays where it is until the next syncAttaches. A fight mode change likewise
 * shows on the weapons only after updateWeaponSkeleton.
 */
#include "mdlvisual.h"

#include "graphics/mesh/objvisual.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "game/gamescript.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <cmath>

namespace {

// The position sits in the fourth column, where mkMatrix also writes it.
Vantor::Vec3 translation(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

}  // namespace

MdlVisual::MdlVisual() : skInst(std::make_unique<Pose>()) {}
MdlVisual::MdlVisual(MdlVisual&&) noexcept            = default;
MdlVisual& MdlVisual::operator=(MdlVisual&&) noexcept = default;
MdlVisual::~MdlVisual()                                 = default;

// A null skeleton skips the rebinding, so attachments keep their old indices. With a new one they
// get new indices but are not moved here; setObjMatrix with syncAttach set does that.
void MdlVisual::setVisual(const Skeleton* sk) {
  if (sk != nullptr) rebindAttaches(*sk);
  solver.setSkeleton(sk);
  skInst->setSkeleton(sk);
  view.setSkeleton(sk);
  skeleton = sk;
  skInst->setObjectMatrix(pos, false);
  view.setPose(pos, *skInst);
}

std::string_view MdlVisual::visualSkeletonScheme() const {
  if (skeleton == nullptr) return {};
  const std::string_view name = skeleton->name();
  // Cuts at the first underscore or dot, whichever comes first: HUMANS_RELAXED.MDS gives HUMANS. A
  // name with neither is returned whole.
  const size_t end            = name.find_first_of("_.");
  return end == std::string_view::npos ? name : name.substr(0, end);
}

void MdlVisual::setYTranslationEnable(bool e) { skInst->setFlags(e ? Pose::NoFlags : Pose::NoTranslation); }

void MdlVisual::setVisualBody(Npc& npc, MeshObjects::Mesh&& h, MeshObjects::Mesh&& body, int32_t version) {
  bind(head, std::move(h), "BIP01 HEAD");
  implSetBody(&npc, npc.world(), std::move(body), version);
  // implSetBody passes ghost flag and fatness to the body and its parts only, so the head gets
  // them here.
  head.view.setAsGhost(hnpcFlagGhost);
  head.view.setFatness(npc.bdFatness);
}

void MdlVisual::setVisualBody(World& world, MeshObjects::Mesh&& body) {
  implSetBody(nullptr, world, std::move(body), 0);
}

void MdlVisual::setBody(Npc& npc, MeshObjects::Mesh&& body, int32_t version) {
  implSetBody(&npc, npc.world(), std::move(body), version);
  skInst->setObjectMatrix(pos, false);
  view.setPose(pos, *skInst);
}

void MdlVisual::setArmor(Npc& npc, MeshObjects::Mesh&& armor) {
  implSetBody(&npc, npc.world(), std::move(armor), -1);
  skInst->setObjectMatrix(pos, false);
  view.setPose(pos, *skInst);
}

void MdlVisual::implSetBody(Npc* npc, World& world, MeshObjects::Mesh&& body, int32_t version) {
  // Parts of the previous body go first, so none of them stays on a node that the new body does
  // not use.
  attach.clear();
  // Rigid parts of the body model that name no node of their own hang on the character's node of
  // that name, when it has one.
  if (const ProtoMesh* proto = body.protoMesh()) {
    for (const ProtoMesh::Attach& a : proto->attach) {
      if (a.hasNode) continue;
      setSlotAttachment(world.addAtachView(a, version), a.name);
    }
    // setSlotAttachment places a part only when it replaces one on the same node; this call places
    // the newly added ones.
    syncAttaches();
  }
  // The parts take the body's look too: a ghost's new armour is no solid helmet on a ghost.
  const float fatness = npc != nullptr ? npc->bdFatness : 0.f;
  for (auto& a : attach) {
    a.view.setAsGhost(hnpcFlagGhost);
    a.view.setFatness(fatness);
  }
  view = std::move(body);
  view.setAsGhost(hnpcFlagGhost);
  view.setFatness(fatness);
  // The new mesh has taken the place of the old one, so it needs the skeleton and the current pose
  // again.
  view.setSkeleton(skeleton);
  view.setPose(pos, *skInst);
  hnpcVisual.view.setMesh(&view);
}

void MdlVisual::setFatness(float f) {
  view.setFatness(f);
  head.view.setFatness(f);
  for (auto& a : attach) a.view.setFatness(f);
}

// The hand is only the starting bone; updateWeaponSkeleton replaces it with the one that fits the
// fight mode.
void MdlVisual::setSword(MeshObjects::Mesh&& m) { bind(sword, std::move(m), "ZS_RIGHTHAND"); }

void MdlVisual::setRangedWeapon(MeshObjects::Mesh&& m) { bind(bow, std::move(m), "ZS_BOW"); }

void MdlVisual::setShield(MeshObjects::Mesh&& m) { bind(shield, std::move(m), "ZS_SHIELD"); }

void MdlVisual::setAmmoItem(MeshObjects::Mesh&& m, std::string_view bone) {
  bindToNode(ammunition, std::move(m), bone);
}

// First picks the bones for stowed weapons from the items, then lets the fight mode move the drawn
// one into a hand. With a two-handed sword, a crossbow and mode CBow, the sword goes to
// ZS_LONGSWORD, the crossbow to ZS_RIGHTHAND and the shield to ZS_SHIELD. A null item counts as a
// one-handed sword or a plain bow.
void MdlVisual::updateWeaponSkeleton(const Item* weapon, const Item* range) {
  const bool twoHanded = weapon != nullptr && weapon->is2H();
  const bool crossbow  = range != nullptr && range->isCrossbow();
  const std::string_view sheath = twoHanded ? "ZS_LONGSWORD" : "ZS_SWORD";
  const std::string_view back   = crossbow ? "ZS_CROSSBOW" : "ZS_BOW";

  std::string_view swordBone = sheath, bowBone = back, shieldBone = "ZS_SHIELD";
  switch (fgtMode) {
    case WeaponState::W1H:
      swordBone  = "ZS_RIGHTHAND";
      shieldBone = "ZS_LEFTARM";
      break;
    case WeaponState::W2H:
      swordBone = "ZS_RIGHTHAND";
      break;
    case WeaponState::Bow:
      bowBone = "ZS_LEFTHAND";
      break;
    case WeaponState::CBow:
      bowBone = "ZS_RIGHTHAND";
      break;
    case WeaponState::NoWeapon:
    case WeaponState::Fist:
    case WeaponState::Mage:
      break;
  }
  sword.bone    = swordBone;
  sword.boneId  = boneOf(swordBone);
  bow.bone      = bowBone;
  bow.boneId    = boneOf(bowBone);
  shield.bone   = shieldBone;
  shield.boneId = boneOf(shieldBone);

  // The spell effect is active in Mage mode only, so this has to run again after each mode change.
  pfx.view.setActive(fgtMode == WeaponState::Mage);
  syncAttaches();
}

bool MdlVisual::setFightMode(skarda::MdsFightMode m) {
  using skarda::MdsFightMode;
  // INVALID leaves the current mode alone, while the default case below resets it to NoWeapon.
  if (m == MdsFightMode::INVALID) return false;
  WeaponState f = WeaponState::NoWeapon;
  switch (m) {
    case MdsFightMode::FIST:
      f = WeaponState::Fist;
      break;
    case MdsFightMode::SINGLE_HANDED:
      f = WeaponState::W1H;
      break;
    case MdsFightMode::DUAL_HANDED:
      f = WeaponState::W2H;
      break;
    case MdsFightMode::BOW:
      f = WeaponState::Bow;
      break;
    case MdsFightMode::CROSSBOW:
      f = WeaponState::CBow;
      break;
    case MdsFightMode::MAGIC:
      f = WeaponState::Mage;
      break;
    default:
      f = WeaponState::NoWeapon;
      break;
  }
  return setToFightMode(f);
}

// Returns true only on a real change. It stores the mode and moves nothing; updateWeaponSkeleton
// does the rest.
bool MdlVisual::setToFightMode(WeaponState f) {
  if (f == fgtMode) return false;
  fgtMode = f;
  return true;
}

void MdlVisual::setSlotItem(MeshObjects::Mesh&& itm, std::string_view bone) {
  if (bone.empty() || skeleton == nullptr) return;
  const size_t id = skeleton->findNode(bone, Skeleton::none);
  // Without such a node the mesh is dropped and the slots stay as they were.
  if (id == Skeleton::none) return;
  // The head's bone stays the head's while a head mesh hangs there.
  if (id == head.boneId && !head.view.isEmpty()) return;
  hangOnNode(item, std::move(itm), id);
  syncAttaches();
}

void MdlVisual::clearSlotItem(std::string_view bone) {
  if (item.empty()) return;
  const size_t id = skeleton != nullptr ? skeleton->findNode(bone, Skeleton::none) : Skeleton::none;
  size_t at       = 0;
  if (id != Skeleton::none) {
    while (at < item.size() && item[at].boneId != id) ++at;
    // Nothing hangs on that node, so the list stays unchanged.
    if (at == item.size()) return;
  }
  // The last entry fills the gap, which avoids shifting the rest but does not keep the order:
  // removing the first of three puts the third in its place.
  item[at] = std::move(item.back());
  item.pop_back();
  syncAttaches();
}

void MdlVisual::setSlotAttachment(MeshObjects::Mesh&& itm, std::string_view bone) {
  if (bone.empty() || skeleton == nullptr) return;
  const size_t id = skeleton->findNode(bone, Skeleton::none);
  if (id == Skeleton::none) return;
  // The caller places all new ones at once.
  if (!hangOnNode(attach, std::move(itm), id)) syncAttaches();
}

// Keeps at most one entry per node: a second mesh for the same id replaces the first. Returns true
// only when an entry was added. The id must be a valid index into skeleton->nodes.
bool MdlVisual::hangOnNode(std::vector<MeshAttach>& list, MeshObjects::Mesh&& itm, size_t id) {
  for (auto& a : list) {
    if (a.boneId == id) {
      a.view = std::move(itm);
      return false;
    }
  }
  MeshAttach a;
  a.boneId = id;
  a.view   = std::move(itm);
  a.bone   = skeleton->nodes[id].name;
  list.push_back(std::move(a));
  return true;
}

void MdlVisual::setStateItem(MeshObjects::Mesh&& m, std::string_view bone) {
  bindToNode(stateItm, std::move(m), bone);
  syncAttaches();
}

// Switching on builds a new visual each time. If the script or its symbol is missing, the torch
// stays as it was.
void MdlVisual::setTorch(bool on, World& world) {
  if (!on) {
    torch.view.reset();
    return;
  }
  GameScript* script = world.script();
  if (script == nullptr) return;
  const size_t id = script->findSymbolIndex("ItLsTorchburning");
  if (id == size_t(-1)) return;
  // Only the item's visual stays; the script's item goes with this call.
  auto itm = std::make_shared<skarda::IItem>();
  script->initializeInstanceItem(itm, id);
  torch.view = std::make_unique<ObjVisual>();
  torch.view->setVisual(*itm, world, false);
  torch.boneId = boneOf("ZS_LEFTHAND");
  // Placed at once, without waiting for syncAttaches; if the hand node is missing, boneMatrix
  // gives the model's own matrix.
  torch.view->setObjMatrix(boneMatrix(torch.boneId));
}

void MdlVisual::setMagicWeapon(Effect&& spell, World& world) {
  // The old effect runs out on its own, in a slot no later start takes over.
  Effect old = std::move(pfx.view);
  old.setLooped(false);
  old.setActive(false);
  startEffect(world, std::move(old), 0, true);

  pfx.view = std::move(spell);
  pfx.view.setLooped(true);
  pfx.view.setPhysicsDisable();
  // Without a skeleton the binding waits for setVisual, whose rebindAttaches includes this effect.
  if (skeleton != nullptr) pfx.view.bindAttaches(*skInst, *skeleton);
}

// The order matters: the pose needs the new matrix before the view reads it, and syncAttaches
// reads both the pose and pos.
void MdlVisual::setObjMatrix(const Vantor::Matrix4x4& m, bool syncAttach) {
  pos = m;
  skInst->setObjectMatrix(m, syncAttach);
  view.setPose(m, *skInst);
  if (syncAttach) syncAttaches();
}

void MdlVisual::syncAttaches() {
  MeshAttach* fixed[] = {&head, &sword, &shield, &bow, &ammunition, &stateItm};
  for (auto* a : fixed)
    if (!a->view.isEmpty()) a->view.setObjMatrix(boneMatrix(a->boneId));
  for (auto& a : item)
    if (!a.view.isEmpty()) a.view.setObjMatrix(boneMatrix(a.boneId));
  for (auto& a : attach)
    if (!a.view.isEmpty()) a.view.setObjMatrix(boneMatrix(a.boneId));
  // Effects get the model's matrix rather than a bone's; rebindAttaches gives them the pose and
  // skeleton to work with.
  for (auto& e : effects) e.view.setObjMatrix(pos);
  pfx.view.setObjMatrix(pos);
  hnpcVisual.view.setObjMatrix(pos);
  if (torch.view != nullptr) torch.view->setObjMatrix(boneMatrix(torch.boneId));
}

void MdlVisual::setHeadRotation(float dx, float dz) {
  skInst->setHeadRotation(dx, dz);
  // Only the head mesh is moved again here; the other attachments wait for syncAttaches.
  if (!head.view.isEmpty()) head.view.setObjMatrix(boneMatrix(head.boneId));
}

Vantor::Vec3 MdlVisual::mapBone(size_t i) const {
  // A bone the pose lacks stands at the model's origin, as every placement does.
  return translation(boneMatrix(i));
}

// A bow or crossbow without an ammunition bone, and a mage without a right hand node, fall through
// to the model's origin, as do the other modes.
Vantor::Vec3 MdlVisual::mapWeaponBone() const {
  if ((fgtMode == WeaponState::Bow || fgtMode == WeaponState::CBow) && ammunition.boneId != noBone)
    return mapBone(ammunition.boneId);
  if (fgtMode == WeaponState::Mage) {
    const size_t id = boneOf("ZS_RIGHTHAND");
    if (id != noBone) return mapBone(id);
  }
  return translation(pos);
}

Vantor::Vec3 MdlVisual::mapHeadBone() const {
  if (skeleton == nullptr || skeleton->BIP01_HEAD == Skeleton::none) {
    auto p = translation(pos);
    // Stands in for the missing head node: an origin at height 50 gives 230.
    p.y += 180;
    return p;
  }
  return mapBone(skeleton->BIP01_HEAD);
}

Vantor::Vec3 MdlVisual::displayPosition() const {
  if (skeleton == nullptr) return {};
  // An offset from the model's origin, not a world position: a collision height of 100 gives 160.
  return {0, skeleton->colisionHeight() * 1.6f, 0};
}

float MdlVisual::viewDirection() const {
  const size_t id             = boneOf("BIP01");
  const Vantor::Matrix4x4& m  = id != noBone && id < skInst->boneCount() ? skInst->bone(id) : pos;
  const float x               = m.at(2, 0);
  const float z               = m.at(2, 2);
  constexpr float pi          = 3.1415927f;
  // The angle comes from the third column's x and z. x = 0, z = 1 gives 90 - 90 = 0 and x = 1, z =
  // 0 gives -90. Results run from -270 to 90, so compare them only after wrapping.
  return std::atan2(z, x) * 180.f / pi - 90.f;
}


void MdlVisual::rebindAttaches(const Skeleton& to) {
  auto rebind = [&to](MeshAttach& a) { a.boneId = a.bone.empty() ? noBone : to.findNode(a.bone, Skeleton::none); };
  MeshAttach* fixed[] = {&head, &sword, &bow, &shield, &ammunition, &stateItm};
  for (auto* a : fixed) rebind(*a);
  // Slot items keep a view of the old skeleton's node name: take the new one's, or drop the bone.
  for (auto* list : {&item, &attach}) {
    for (auto& a : *list) {
      rebind(a);
      // An entry whose node is missing keeps its mesh but loses its name, so a later skeleton that
      // has the node will not bring it back to that bone.
      a.bone = a.boneId != noBone ? std::string_view(to.nodes[a.boneId].name) : std::string_view();
    }
  }
  if (torch.view != nullptr) torch.boneId = to.findNode("ZS_LEFTHAND", Skeleton::none);
  for (auto& e : effects) e.view.bindAttaches(*skInst, to);
  pfx.view.bindAttaches(*skInst, to);
  hnpcVisual.view.bindAttaches(*skInst, to);
}

// Only a view of the name is kept, so it has to outlive the attachment; the string literals passed
// here do.
void MdlVisual::bind(MeshAttach& a, MeshObjects::Mesh&& m, std::string_view bone) {
  a.view   = std::move(m);
  a.bone   = bone;
  a.boneId = boneOf(bone);
}

void MdlVisual::bindToNode(MeshAttach& a, MeshObjects::Mesh&& m, std::string_view bone) {
  // The caller's name may not outlive this call: keep the skeleton's own copy of it, and without
  // such a node no name at all.
  a.view   = std::move(m);
  a.boneId = boneOf(bone);
  a.bone   = a.boneId != noBone ? std::string_view(skeleton->nodes[a.boneId].name) : std::string_view();
}

// Callers test the result against noBone alone, although a failed search returns Skeleton::none,
// so the two must stay equal.
size_t MdlVisual::boneOf(std::string_view bone) const {
  if (skeleton == nullptr || bone.empty()) return noBone;
  return skeleton->findNode(bone, Skeleton::none);
}

Vantor::Matrix4x4 MdlVisual::boneMatrix(size_t id) const {
  // The range check also covers an unbound attachment, as long as noBone lies beyond any bone
  // count.
  if (id < skInst->boneCount()) return skInst->bone(id);
  return pos;
}

uint8_t MdlVisual::gameEdition() const {
  // A nonzero edition overrides the running game, and 2 applies when there is neither.
  if (edition != 0) return edition;
  const Morrak* game = Morrak::inst();
  return game != nullptr ? game->version().game : 2;
}
