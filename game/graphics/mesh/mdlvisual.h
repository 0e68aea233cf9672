#pragma once

#include "graphics/bounds.h"
#include "graphics/effect.h"
#include "graphics/mesh/animation.h"
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"
#include "graphics/meshobjects.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/model_script.h>
#include <skarda/addon/npc_enums.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Interactive;
class Item;
class Npc;
class ObjVisual;
class Serialize;
class Skeleton;
class VisualFx;
class World;

// The animated model of one character: its pose and solver, the fight mode, and the meshes that
// hang on the model's bones. Attachments keep the meshes handed to them and are placed at their
// bones on every sync; a bone the pose lacks puts the mesh at the model's origin.
class MdlVisual {
 public:
  static constexpr size_t noBone = size_t(-1);

  template <class View>
  struct Attach {
    size_t boneId = noBone;
    View view;
    // The name the attachment was bound by: a literal for the fixed ones, the skeleton's own node
    // name for slot items.
    std::string_view bone;
  };
  using MeshAttach = Attach<MeshObjects::Mesh>;

  struct PfxSlot {
    Effect view;
    uint64_t timeUntil = 0;
    int32_t id         = 0;
    bool noSlot        = false;
  };

  struct TorchSlot {
    std::unique_ptr<ObjVisual> view;
    size_t boneId = noBone;
  };

  MdlVisual();
  MdlVisual(MdlVisual&&) noexcept;
  MdlVisual& operator=(MdlVisual&&) noexcept;
  MdlVisual(const MdlVisual&)            = delete;
  MdlVisual& operator=(const MdlVisual&) = delete;
  ~MdlVisual();

  // The character's record: fight mode, skeleton name, solver and pose.
  void save(Serialize& fout, const Npc& npc) const;
  void load(Serialize& fin, Npc& npc);

  void setVisual(const Skeleton* sk);
  const Skeleton* visualSkeleton() const { return skeleton; }
  // The skeleton's file name up to the first '_' or '.'; empty without a skeleton.
  std::string_view visualSkeletonScheme() const;
  const Pose& pose() const { return *skInst; }
  WeaponState fightMode() const { return fgtMode; }
  const Vantor::Matrix4x4& transform() const { return pos; }
  void setYTranslationEnable(bool e);

  // Body, head and armour; version is the texture variant handed on to the meshes.
  void setVisualBody(Npc& npc, MeshObjects::Mesh&& head, MeshObjects::Mesh&& body, int32_t version);
  void setBody(Npc& npc, MeshObjects::Mesh&& body, int32_t version);
  void setArmor(Npc& npc, MeshObjects::Mesh&& armor);
  void setFatness(float f);
  const MeshObjects::Mesh& bodyMesh() const { return view; }
  const MeshAttach& headAttach() const { return head; }

  // Weapons: the bones chosen here hold until updateWeaponSkeleton picks them by fight mode.
  void setSword(MeshObjects::Mesh&& m);
  void setRangedWeapon(MeshObjects::Mesh&& m);
  void setShield(MeshObjects::Mesh&& m);
  void setAmmoItem(MeshObjects::Mesh&& m, std::string_view bone);
  void updateWeaponSkeleton(const Item* weapon, const Item* range);
  bool setFightMode(skarda::MdsFightMode m);
  bool setToFightMode(WeaponState f);
  const MeshAttach& swordAttach() const { return sword; }
  const MeshAttach& bowAttach() const { return bow; }
  const MeshAttach& shieldAttach() const { return shield; }
  const MeshAttach& ammoAttach() const { return ammunition; }

  // Slot items and the item of an item-use state.
  void setSlotItem(MeshObjects::Mesh&& itm, std::string_view bone);
  void clearSlotItem(std::string_view bone);
  void setStateItem(MeshObjects::Mesh&& m, std::string_view bone);
  const std::vector<MeshAttach>& slotItems() const { return item; }
  const MeshAttach& stateItem() const { return stateItm; }

  // Only the torch's place on the left hand is kept; its look comes with the object visual.
  void setTorch(bool on, World& world);
  bool isUsingTorch() const { return torch.view != nullptr; }
  size_t torchBone() const { return torch.boneId; }

  // The effect is active only in Mage mode (updateWeaponSkeleton switches it).
  void setMagicWeapon(Effect&& spell, World& world);
  const Effect& magicWeapon() const { return pfx.view; }
  // The stage of the drawn spell's hand effect.
  void setMagicWeaponKey(World& world, SpellFxKey key, int32_t level = 0) { pfx.view.setKey(world, key, level); }

  void setObjMatrix(const Vantor::Matrix4x4& m, bool syncAttach);
  void syncAttaches();
  void setHeadRotation(float dx, float dz);
  Vantor::Vec2 headRotation() const { return skInst->headRotation(); }

  // World positions.
  Vantor::Vec3 mapBone(size_t i) const;
  Vantor::Vec3 mapWeaponBone() const;
  Vantor::Vec3 mapHeadBone() const;
  Vantor::Vec3 displayPosition() const;
  // The heading of the model's "BIP01" bone in degrees, minus 90.
  float viewDirection() const;

  bool hasAnim(std::string_view name) const;
  bool hasAnim(AnimationSolver::Anim a, WeaponState st, WalkBit wlk) const;
  bool isStanding() const { return skInst->isStanding(); }
  uint16_t comboLength() const { return skInst->comboLength(); }

  bool hasOverlay(const Skeleton* sk) const { return solver.hasOverlay(sk); }
  void addOverlay(const Skeleton* sk, uint64_t time) { solver.addOverlay(sk, time); }
  void delOverlay(std::string_view name) { solver.delOverlay(name); }
  void delOverlay(std::string_view name, AnimationSolver::SkeletonLoader loader) { solver.delOverlay(name, loader); }
  void delOverlay(const Skeleton* sk) { solver.delOverlay(sk); }
  void clearOverlays() { solver.clearOverlays(); }
  const AnimationSolver& animationSolver() const { return solver; }

  // Every start returns the started sequence, null when nothing started.
  const Animation::Sequence* startAnimAndGet(std::string_view name, uint64_t tickCount, bool force);
  const Animation::Sequence* startAnimAndGet(Npc& npc, std::string_view name, uint8_t comb, BodyState bs);
  const Animation::Sequence* startAnimAndGet(Npc& npc, AnimationSolver::Anim a, uint8_t comb, WeaponState st,
                                             WalkBit wlk);
  const Animation::Sequence* continueCombo(Npc& npc, AnimationSolver::Anim a, BodyState bs, WeaponState st,
                                           WalkBit wlk);
  // The draw or sheathe transition towards st; the mode itself changes later by the animation's event.
  bool startAnim(Npc& npc, WeaponState st);
  const Animation::Sequence* startAnimItem(Npc& npc, std::string_view scheme, int state);
  const Animation::Sequence* startAnimSpell(Npc& npc, std::string_view scheme, bool invest);
  bool startAnimDialog(Npc& npc);
  void setAnimRotate(Npc& npc, int dir);
  void setAnimWhirl(Npc& npc, int dir);

  void stopAnim(Npc& npc, std::string_view name);
  bool stopItemStateAnim(Npc& npc);
  void stopWalkAnim(Npc& npc);
  void stopDlgAnim(Npc& npc);
  void interrupt();

  // The per-frame step: true when the pose changed, and the caller then syncs the attachments.
  bool updateAnimation(Npc* npc, Interactive* mobsi, World& world, uint64_t dt, bool force);
  bool processEvents(World& world, uint64_t& barrier, Animation::EvCount& ev) const;
  void processLayers(World& world);

  // The game edition that names the dialogue gestures: 0 asks the running game, as the solver does.
  uint8_t edition = 0;

 private:
  void rebindAttaches(const Skeleton& to);
  // bone is a literal that lives as long as the program.
  void bind(MeshAttach& a, MeshObjects::Mesh&& m, std::string_view bone);
  void bindToNode(MeshAttach& a, MeshObjects::Mesh&& m, std::string_view bone);
  size_t boneOf(std::string_view bone) const;
  Vantor::Matrix4x4 boneMatrix(size_t id) const;
  void startIdleWhenEmpty(Npc& npc);
  uint8_t gameEdition() const;

  Vantor::Matrix4x4 pos = Vantor::Matrix4x4::mkIdentity();
  MeshObjects::Mesh view;
  MeshAttach head;
  MeshAttach sword;
  MeshAttach bow;
  MeshAttach shield;
  MeshAttach ammunition;
  MeshAttach stateItm;
  std::vector<MeshAttach> item;
  std::vector<MeshAttach> attach;
  PfxSlot pfx;
  TorchSlot torch;
  const Skeleton* skeleton = nullptr;
  WeaponState fgtMode      = WeaponState::NoWeapon;
  AnimationSolver solver;
  std::unique_ptr<Pose> skInst;

  // Body attachments, dropping weapons, the character's visual effect and look, bounds.
 public:
  // The body of an animated world object, without a character (version 0).
  void setVisualBody(World& world, MeshObjects::Mesh&& body);
  void dropWeapon(Npc& npc);
  void dropShield(Npc& npc);
  void emitBlockEffect(Npc& dest, Npc& source);
  void setNpcEffect(World& world, Npc& npc, std::string_view name, skarda::NpcFlag flags);
  Bounds bounds() const;
  const std::vector<MeshAttach>& modelAttaches() const { return attach; }
  const Effect& npcEffect() const { return hnpcVisual.view; }
  bool isGhost() const { return hnpcFlagGhost; }
  const ObjVisual* torchVisual() const { return torch.view.get(); }
  const std::vector<PfxSlot>& effectSlots() const { return effects; }
  // Effect slots: an id of a running slot replaces its effect unless that slot is a noSlot one.
  void startEffect(World& world, Effect&& e, int32_t id, bool noSlot);
  void stopEffect(int32_t id);
  // The record of a usable object's model: the solver's record, then the pose's.
  void save(Serialize& fout, const Interactive& owner) const;
  void load(Serialize& fin, Interactive& owner);

 private:
  void implSetBody(Npc* npc, World& world, MeshObjects::Mesh&& body, int32_t version);
  void setSlotAttachment(MeshObjects::Mesh&& itm, std::string_view bone);
  // Hangs `itm` on node `id` in `list`, over the mesh already there; true when it made a new entry.
  bool hangOnNode(std::vector<MeshAttach>& list, MeshObjects::Mesh&& itm, size_t id);
  std::vector<PfxSlot> effects;
  std::string hnpcVisualName;
  bool hnpcFlagGhost = false;
  PfxSlot hnpcVisual;

  // Effect slots stopped by definition, face and morph animations.
 public:
  void stopEffect(const VisualFx& vfx);
  // duration 0 and all ones go to the head's mesh as they are; any other is made absolute.
  void startFaceAnim(Npc& npc, std::string_view anim, float intensity, uint64_t duration);
  // On every fixed attachment whose bone is bone; an empty bone means all of them.
  void startMMAnim(Npc& npc, std::string_view anim, std::string_view bone);

 private:
  void removeSlot(size_t i);
};
