#include "mdlvisual.h"

#include "graphics/mesh/objvisual.h"
#include "graphics/mesh/skeleton.h"
#include "game/gamescript.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace {

Vantor::Vec3 translation(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

}  // namespace

MdlVisual::MdlVisual() : skInst(std::make_unique<Pose>()) {}
MdlVisual::MdlVisual(MdlVisual&&) noexcept            = default;
MdlVisual& MdlVisual::operator=(MdlVisual&&) noexcept = default;
MdlVisual::~MdlVisual()                                 = default;

void MdlVisual::save(Serialize& /*fout*/, const Npc& /*npc*/) const {}

void MdlVisual::load(Serialize& /*fin*/, Npc& /*npc*/) {}

void MdlVisual::setVisual(const Skeleton* sk) {
  if (sk != nullptr) rebindAttaches(*sk);
  solver.setSkeleton(sk);
  skInst->setSkeleton(sk);
  skeleton = sk;
  skInst->setObjectMatrix(pos, false);
}

std::string_view MdlVisual::visualSkeletonScheme() const {
  if (skeleton == nullptr) return {};
  const std::string_view name = skeleton->name();
  const size_t end            = name.find_first_of("_.");
  return end == std::string_view::npos ? name : name.substr(0, end);
}

void MdlVisual::setYTranslationEnable(bool e) { skInst->setFlags(e ? Pose::NoFlags : Pose::NoTranslation); }

void MdlVisual::setVisualBody(Npc& npc, MeshObjects::Mesh&& h, MeshObjects::Mesh&& body, int32_t /*version*/) {
  bind(head, std::move(h), "BIP01 HEAD");
  implSetBody(&npc, std::move(body));
  head.view.setFatness(npc.bdFatness);
}

void MdlVisual::setBody(Npc& npc, MeshObjects::Mesh&& body, int32_t /*version*/) {
  implSetBody(&npc, std::move(body));
  skInst->setObjectMatrix(pos, false);
}

void MdlVisual::setArmor(Npc& npc, MeshObjects::Mesh&& armor) {
  implSetBody(&npc, std::move(armor));
  skInst->setObjectMatrix(pos, false);
}

void MdlVisual::implSetBody(Npc* npc, MeshObjects::Mesh&& body) {
  // Attachments of the body model come with its prototype; a mesh without one has none.
  attach.clear();
  view = std::move(body);
  view.setFatness(npc != nullptr ? npc->bdFatness : 0.f);
  view.setObjMatrix(pos);
}

void MdlVisual::setFatness(float f) {
  view.setFatness(f);
  head.view.setFatness(f);
  for (auto& a : attach) a.view.setFatness(f);
}

void MdlVisual::setSword(MeshObjects::Mesh&& m) { bind(sword, std::move(m), "ZS_RIGHTHAND"); }

void MdlVisual::setRangedWeapon(MeshObjects::Mesh&& m) { bind(bow, std::move(m), "ZS_BOW"); }

void MdlVisual::setShield(MeshObjects::Mesh&& m) { bind(shield, std::move(m), "ZS_SHIELD"); }

void MdlVisual::setAmmoItem(MeshObjects::Mesh&& m, std::string_view bone) {
  bindToNode(ammunition, std::move(m), bone);
}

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

  pfx.view.setActive(fgtMode == WeaponState::Mage);
  syncAttaches();
}

bool MdlVisual::setFightMode(skarda::MdsFightMode m) {
  using skarda::MdsFightMode;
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

bool MdlVisual::setToFightMode(WeaponState f) {
  if (f == fgtMode) return false;
  fgtMode = f;
  return true;
}

void MdlVisual::setSlotItem(MeshObjects::Mesh&& itm, std::string_view bone) {
  if (bone.empty() || skeleton == nullptr) return;
  const size_t id = skeleton->findNode(bone, Skeleton::none);
  if (id == Skeleton::none) return;
  // The head's bone stays the head's while a head mesh hangs there.
  if (id == head.boneId && !head.view.isEmpty()) return;
  for (auto& i : item) {
    if (i.boneId == id) {
      i.view = std::move(itm);
      syncAttaches();
      return;
    }
  }
  MeshAttach a;
  a.boneId = id;
  a.view   = std::move(itm);
  a.bone   = skeleton->nodes[id].name;
  item.push_back(std::move(a));
  syncAttaches();
}

void MdlVisual::clearSlotItem(std::string_view bone) {
  if (item.empty()) return;
  const size_t id = skeleton != nullptr ? skeleton->findNode(bone, Skeleton::none) : Skeleton::none;
  size_t at       = 0;
  if (id != Skeleton::none) {
    while (at < item.size() && item[at].boneId != id) ++at;
    if (at == item.size()) return;
  }
  item[at] = std::move(item.back());
  item.pop_back();
  syncAttaches();
}

void MdlVisual::setStateItem(MeshObjects::Mesh&& m, std::string_view bone) {
  bindToNode(stateItm, std::move(m), bone);
  syncAttaches();
}

void MdlVisual::setTorch(bool on, World& world) {
  if (!on) {
    torch.view.reset();
    return;
  }
  GameScript* script = world.script();
  if (script == nullptr || script->findSymbolIndex("ItLsTorchburning") == size_t(-1)) return;
  torch.view   = std::make_unique<ObjVisual>();
  torch.boneId = boneOf("ZS_LEFTHAND");
  torch.view->setObjMatrix(boneMatrix(torch.boneId));
}

void MdlVisual::setMagicWeapon(Effect&& spell, World& /*world*/) {
  // The old effect would run out in an effect slot of its own; those come with the effect layer,
  // so it ends here.
  pfx.view = std::move(spell);
  pfx.view.setActive(fgtMode == WeaponState::Mage);
}

void MdlVisual::setObjMatrix(const Vantor::Matrix4x4& m, bool syncAttach) {
  pos = m;
  skInst->setObjectMatrix(m, syncAttach);
  view.setObjMatrix(m);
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
  pfx.view.setObjMatrix(pos);
  if (torch.view != nullptr) torch.view->setObjMatrix(boneMatrix(torch.boneId));
}

void MdlVisual::setHeadRotation(float dx, float dz) {
  skInst->setHeadRotation(dx, dz);
  if (!head.view.isEmpty()) head.view.setObjMatrix(boneMatrix(head.boneId));
}

Vantor::Vec3 MdlVisual::mapBone(size_t i) const {
  if (i == noBone) return translation(pos);
  return translation(boneMatrix(i));
}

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
    p.y += 180;
    return p;
  }
  return mapBone(skeleton->BIP01_HEAD);
}

Vantor::Vec3 MdlVisual::displayPosition() const {
  if (skeleton == nullptr) return {};
  return {0, skeleton->colisionHeight() * 1.6f, 0};
}

float MdlVisual::viewDirection() const {
  const size_t id             = boneOf("BIP01");
  const Vantor::Matrix4x4& m  = id != noBone && id < skInst->boneCount() ? skInst->bone(id) : pos;
  const float x               = m.at(2, 0);
  const float z               = m.at(2, 2);
  constexpr float pi          = 3.1415927f;
  return std::atan2(z, x) * 180.f / pi - 90.f;
}

bool MdlVisual::hasAnim(std::string_view name) const { return solver.solveFrm(name) != nullptr; }

bool MdlVisual::hasAnim(AnimationSolver::Anim a, WeaponState st, WalkBit wlk) const {
  return solver.solveAnim(a, st, wlk, *skInst) != nullptr;
}

const Animation::Sequence* MdlVisual::startAnimAndGet(std::string_view name, uint64_t tickCount, bool force) {
  const auto* sq = solver.solveFrm(name);
  if (sq == nullptr) return nullptr;
  if (!skInst->startAnim(solver, sq, 0, BS_NONE, force ? Pose::Force : Pose::NoHint, tickCount)) return nullptr;
  return sq;
}

const Animation::Sequence* MdlVisual::startAnimAndGet(Npc& npc, std::string_view name, uint8_t comb, BodyState bs) {
  const auto* sq = solver.solveFrm(name);
  if (sq == nullptr) return nullptr;
  if (!skInst->startAnim(solver, sq, comb, bs, Pose::NoHint, npc.world().tickCount())) return nullptr;
  return sq;
}

namespace {

BodyState bodyStateOf(AnimationSolver::Anim a, WeaponState st, WalkBit wlk) {
  using A = AnimationSolver;
  switch (a) {
    case A::Idle:
    case A::PointAt:
    case A::MagNoMana:
      return BS_STAND;
    case A::Move:
    case A::MoveL:
    case A::MoveR:
      return (wlk & WM_Walk) != 0 ? BS_WALK : BS_RUN;
    case A::MoveBack:
      return st == WeaponState::Fist || st == WeaponState::W1H || st == WeaponState::W2H ? BS_PARADE : BS_RUN;
    case A::Fall:
    case A::FallDeep:
    case A::FallDeepA:
    case A::FallDeepB:
      return BS_FALL;
    case A::Jump:
    case A::JumpUp:
      return BS_JUMP;
    case A::JumpUpLow:
    case A::JumpUpMid:
    case A::JumpHang:
      return BS_CLIMB;
    case A::Fallen:
    case A::FallenA:
    case A::FallenB:
      return BS_LIE;
    case A::DeadA:
    case A::DeadB:
      return BS_DEAD;
    case A::UnconsciousA:
    case A::UnconsciousB:
      return BS_UNCONSCIOUS;
    case A::Attack:
    case A::AttackL:
    case A::AttackR:
    case A::AttackFinish:
      return BS_HIT;
    case A::AttackBlock:
      return BS_PARADE;
    case A::StumbleA:
    case A::StumbleB:
      return BS_STUMBLE;
    case A::AimBow:
      return BS_AIMNEAR;
    case A::ItmGet:
      return BS_TAKEITEM;
    case A::ItmDrop:
      return BS_DROPITEM;
    default:
      return BS_NONE;
  }
}

}  // namespace

const Animation::Sequence* MdlVisual::startAnimAndGet(Npc& npc, AnimationSolver::Anim a, uint8_t comb,
                                                      WeaponState st, WalkBit wlk) {
  using A                     = AnimationSolver;
  const Animation::Sequence* sq = nullptr;
  BodyState bs                  = BS_NONE;
  Pose::StartHint hint          = Pose::NoHint;

  if (a == A::InteractIn || a == A::InteractOut || a == A::InteractToStand || a == A::InteractFromStand) {
    Interactive* inter = npc.currentInteract;
    sq                 = solver.solveAnim(inter, a, *skInst);
    if (sq == nullptr) return nullptr;
    bs = inter->isLadder() ? BS_CLIMB : BS_MOBINTERACT;
  } else {
    if (a == A::NoAnim) {
      skInst->stopAllAnim();
      return nullptr;
    }
    sq = solver.solveAnim(a, st, wlk, *skInst);
    if (sq == nullptr) return nullptr;
    bs = bodyStateOf(a, st, wlk);
    switch (a) {
      case A::DeadA:
      case A::DeadB:
      case A::UnconsciousA:
      case A::UnconsciousB:
      case A::FallDeepA:
      case A::FallDeepB:
        skInst->stopAllAnim();
        hint = Pose::Force;
        break;
      case A::JumpHang:
        hint = Pose::Force;
        break;
      default:
        break;
    }
    if ((wlk & WM_Dive) != 0)
      bs = BS_DIVE;
    else if ((wlk & WM_Swim) != 0)
      bs = BS_SWIM;
    else if ((wlk & WM_Sneak) != 0 && st != WeaponState::Bow && st != WeaponState::CBow)
      bs = BS_SNEAK;
  }
  if (!skInst->startAnim(solver, sq, comb, bs, hint, npc.world().tickCount())) return nullptr;
  return sq;
}

const Animation::Sequence* MdlVisual::continueCombo(Npc& npc, AnimationSolver::Anim a, BodyState bs,
                                                    WeaponState st, WalkBit wlk) {
  if (st == WeaponState::Fist || st == WeaponState::W1H || st == WeaponState::W2H) {
    const auto* sq = solver.solveAnim(a, st, wlk, *skInst);
    if (const auto* r = skInst->continueCombo(solver, sq, bs, npc.world().tickCount())) return r;
  }
  return startAnimAndGet(npc, a, 0, st, wlk);
}

bool MdlVisual::startAnim(Npc& npc, WeaponState st) {
  if (st == fgtMode) return true;
  const bool run = (skInst->bodyState() & 0x1F) == BS_RUN;
  const auto* sq = solver.solveAnim(st, fgtMode, run);
  if (sq == nullptr) return false;
  return skInst->startAnim(solver, sq, 0, run ? BS_RUN : BS_STAND, Pose::NoHint, npc.world().tickCount());
}

const Animation::Sequence* MdlVisual::startAnimItem(Npc& npc, std::string_view scheme, int state) {
  return skInst->setAnimItem(solver, npc, scheme, state);
}

const Animation::Sequence* MdlVisual::startAnimSpell(Npc& npc, std::string_view scheme, bool invest) {
  const bool run = (skInst->bodyState() & 0x1F) == BS_RUN;
  const auto* sq = solver.solveAnim(scheme, run, invest);
  if (!skInst->startAnim(solver, sq, 0, BS_CASTING, Pose::NoHint, npc.world().tickCount())) return nullptr;
  return sq;
}

bool MdlVisual::startAnimDialog(Npc& npc) {
  if ((skInst->bodyState() & BS_FLAG_FREEHANDS) == 0 || fgtMode != WeaponState::NoWeapon) return true;
  if ((skInst->bodyState() & 0x1801F) != BS_STAND) return true;
  const int count = gameEdition() == 2 ? 11 : 21;
  static thread_local std::minstd_rand rnd(std::random_device{}());
  const int n = int(rnd() % uint32_t(count)) + 1;
  char name[32];
  std::snprintf(name, sizeof(name), "T_DIALOGGESTURE_%02d", n);
  const auto* sq = solver.solveFrm(name);
  return skInst->startAnim(solver, sq, 0, BS_STAND, Pose::NoHint, npc.world().tickCount());
}

void MdlVisual::setAnimRotate(Npc& npc, int dir) {
  skInst->setAnimRotate(solver, npc, fgtMode, AnimationSolver::Std, dir);
}

void MdlVisual::setAnimWhirl(Npc& npc, int dir) {
  skInst->setAnimRotate(solver, npc, fgtMode, AnimationSolver::Whirl, dir);
}

void MdlVisual::startIdleWhenEmpty(Npc& npc) {
  if (!skInst->hasAnim()) startAnimAndGet(npc, AnimationSolver::Idle, 0, fgtMode, npc.wlkMode);
}

void MdlVisual::stopAnim(Npc& npc, std::string_view name) {
  skInst->stopAnim(name);
  startIdleWhenEmpty(npc);
}

bool MdlVisual::stopItemStateAnim(Npc& npc) {
  if (!skInst->stopItemStateAnim(solver, npc.world().tickCount())) return false;
  startIdleWhenEmpty(npc);
  return true;
}

void MdlVisual::stopWalkAnim(Npc& npc) {
  skInst->stopWalkAnim();
  startIdleWhenEmpty(npc);
}

void MdlVisual::stopDlgAnim(Npc& /*npc*/) {
  const int count = gameEdition() == 2 ? 11 : 21;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "T_DIALOGGESTURE_%02d", i);
    skInst->stopAnim(name);
  }
  // The head's speaking morph stops with the morph meshes of the scene.
}

void MdlVisual::interrupt() {
  skInst->interrupt();
  item.clear();
  stateItm = MeshAttach{};
  syncAttaches();
}

bool MdlVisual::updateAnimation(Npc* npc, Interactive* mobsi, World& world, uint64_t /*dt*/, bool force) {
  const uint64_t now = world.tickCount();
  const auto p       = translation(pos);
  if ((npc != nullptr || mobsi != nullptr) && world.isInSfxRange(p)) {
    if (npc != nullptr) skInst->processSfx(*npc, now);
    if (mobsi != nullptr) skInst->processSfx(*mobsi, now);
  }
  solver.update(now);
  skInst->setObjectMatrix(pos, false);
  return skInst->update(now, force);
}

bool MdlVisual::processEvents(World& world, uint64_t& barrier, Animation::EvCount& ev) const {
  return skInst->processEvents(barrier, world.tickCount(), ev);
}

void MdlVisual::processLayers(World& world) { skInst->processLayers(solver, world.tickCount()); }

void MdlVisual::rebindAttaches(const Skeleton& to) {
  auto rebind = [&to](MeshAttach& a) { a.boneId = a.bone.empty() ? noBone : to.findNode(a.bone, Skeleton::none); };
  MeshAttach* fixed[] = {&head, &sword, &bow, &shield, &ammunition, &stateItm};
  for (auto* a : fixed) rebind(*a);
  // Slot items keep a view of the old skeleton's node name: take the new one's, or drop the bone.
  for (auto* list : {&item, &attach}) {
    for (auto& a : *list) {
      rebind(a);
      a.bone = a.boneId != noBone ? std::string_view(to.nodes[a.boneId].name) : std::string_view();
    }
  }
  if (torch.view != nullptr) torch.boneId = to.findNode("ZS_LEFTHAND", Skeleton::none);
}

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

size_t MdlVisual::boneOf(std::string_view bone) const {
  if (skeleton == nullptr || bone.empty()) return noBone;
  return skeleton->findNode(bone, Skeleton::none);
}

Vantor::Matrix4x4 MdlVisual::boneMatrix(size_t id) const {
  if (id < skInst->boneCount()) return skInst->bone(id);
  return pos;
}

uint8_t MdlVisual::gameEdition() const {
  if (edition != 0) return edition;
  const Morrak* game = Morrak::inst();
  return game != nullptr ? game->version().game : 2;
}
