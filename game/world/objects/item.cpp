/*
 * Ties a script record to a thing in the world: a constructor fills the record, from the script or
 * from a save, then builds the view from it unless the item sits in an inventory. The Vob
 * transform leads, and updateMatrix copies it to view and body after a move; an item without a
 * body then also tells the world that its index is stale. The game queries read the shared record,
 * while amount, equipped count and slot live in the item itself.
 */
#include "item.h"

#include "game/gamescript.h"
#include "game/itmflags.h"
#include "game/serialize.h"
#include "graphics/mesh/protomesh.h"
#include "morrak.h"
#include "resources.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/item.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <string>

namespace {
// Ignores case, so "camp.zen" and "CAMP.ZEN" both match; a name under four characters cannot.
bool endsWithZen(std::string_view v) {
  if (v.size() < 4) return false;
  std::string tail(v.substr(v.size() - 4));
  for (char& c : tail) c = char(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".ZEN";
}

template <class T, size_t N>
void writeArr(Serialize& fout, const T (&a)[N]) {
  for (const T& v : a) fout.write(v);
}

template <class T, size_t N>
void readArr(Serialize& fin, T (&a)[N]) {
  for (T& v : a) fin.read(v);
}

// The order and width of these fields are the save layout: readRecord must take them back in the
// same sequence, or the values after a mismatch shift.
void writeRecord(Serialize& fout, const skarda::IItem& h) {
  fout.write(h.id, h.name, h.name_id, h.hp, h.hp_max, h.main_flag, uint32_t(h.flags), h.weight, h.value,
             h.damage_type, h.damage_total);
  writeArr(fout, h.damage);
  fout.write(h.wear);
  writeArr(fout, h.protection);
  fout.write(h.nutrition);
  writeArr(fout, h.cond_atr);
  writeArr(fout, h.cond_value);
  writeArr(fout, h.change_atr);
  writeArr(fout, h.change_value);
  fout.write(h.magic, h.on_equip, h.on_unequip);
  writeArr(fout, h.on_state);
  fout.write(h.owner, h.owner_guild, h.disguise_guild, h.visual, h.visual_change, h.effect, h.visual_skin,
             h.scheme_name, h.material, h.munition, h.spell, h.range, h.mag_circle, h.description);
  writeArr(fout, h.text);
  writeArr(fout, h.count);
  fout.write(h.inv_zbias, h.inv_rot_x, h.inv_rot_y, h.inv_rot_z, h.inv_animate);
}

void readRecord(Serialize& fin, skarda::IItem& h) {
  uint32_t flags = 0;
  fin.read(h.id, h.name, h.name_id, h.hp, h.hp_max, h.main_flag, flags, h.weight, h.value, h.damage_type,
           h.damage_total);
  h.flags = skarda::ItemFlag(flags);
  readArr(fin, h.damage);
  fin.read(h.wear);
  readArr(fin, h.protection);
  fin.read(h.nutrition);
  readArr(fin, h.cond_atr);
  readArr(fin, h.cond_value);
  readArr(fin, h.change_atr);
  readArr(fin, h.change_value);
  fin.read(h.magic, h.on_equip, h.on_unequip);
  readArr(fin, h.on_state);
  fin.read(h.owner, h.owner_guild, h.disguise_guild, h.visual, h.visual_change, h.effect, h.visual_skin,
           h.scheme_name, h.material, h.munition, h.spell, h.range, h.mag_circle, h.description);
  readArr(fin, h.text);
  readArr(fin, h.count);
  fin.read(h.inv_zbias, h.inv_rot_x, h.inv_rot_y, h.inv_rot_z, h.inv_animate);
}

}  // namespace

// The order matters: the record supplies the visual for makeView, and the view supplies the box
// for the body.
Item::Item(World& owner, size_t inst, Type type) : Vob(owner), type(type), instance(inst) {
  setGlobalTransform(Vantor::Matrix4x4::mkIdentity());
  hitem           = std::make_shared<skarda::IItem>();
  hitem->user_ptr = this;
  if (GameScript* gs = owner.script(); gs != nullptr && gs->isInstanceSymbol(inst))
    gs->initializeInstanceItem(hitem, inst);
  if (type != T_Inventory) makeView();
  if (type == T_WorldDyn) setPhysicsEnable(visual);
}

// Reads what save wrote, in the same order. The script instance is set up first, and the saved
// fields then overwrite its values.
Item::Item(World& owner, Serialize& fin, Type type) : Vob(owner), type(type) {
  setGlobalTransform(Vantor::Matrix4x4::mkIdentity());
  hitem           = std::make_shared<skarda::IItem>();
  hitem->user_ptr = this;
  uint32_t sym    = 0;
  fin.read(sym);
  // The 32-bit marker for no symbol is widened by hand; a plain cast would give 4294967295, which
  // is not size_t(-1) where size_t has 64 bits.
  instance             = sym == uint32_t(-1) ? size_t(-1) : size_t(sym);
  GameScript* gs       = owner.script();
  skarda::DaedalusSymbol* s = gs != nullptr && sym != uint32_t(-1) ? gs->findSymbol(size_t(sym)) : nullptr;
  if (s != nullptr)
    gs->getVm().allocate_instance(hitem, s);
  else
    Vantor::Log::e("Loading unknown item from save: ", sym);
  // Runs for an unknown symbol too, so the stream stays in step with what save wrote.
  readRecord(fin, *hitem);
  uint32_t am = 0;
  Vantor::Vec3 p;
  Vantor::Matrix4x4 m;
  fin.read(am, p.x, p.y, p.z, equipped, itSlot, m);
  amount = am;
  if (type != T_Inventory && !endsWithZen(hitem->visual)) makeView();
  if (type == T_WorldDyn) setPhysicsEnable(visual);
  // View and body were made while the transform was still the identity, so the saved matrix is
  // applied last and to each of them.
  setGlobalTransform(m);
  visual.setObjMatrix(m);
  physic.setObjMatrix(m);
}

Item::Item(Item&& other)
    : Vob(other.world), hitem(other.hitem), type(other.type), instance(other.instance), amount(0),
      equipped(other.equipped), itSlot(other.itSlot), visual(std::move(other.visual)),
      physicsOn(std::exchange(other.physicsOn, false)), physic(std::move(other.physic)) {
  setGlobalTransform(other.transform());
  setLocalTransform(other.localTransform());
  // The body still points at the old item, which may soon be destroyed.
  if (physicsOn) physic.setItem(this);
}

Item::~Item() {
  // A record the script still holds must not lead back to a destroyed item.
  if (hitem != nullptr && hitem->user_ptr == this) hitem->user_ptr = nullptr;
}

void Item::makeView() {
  if (hitem->visual.empty()) return;
  visual = world.addView(hitem->visual, hitem->visual_skin, 0, 0);
}

void Item::save(Serialize& fout) const {
  // An instance too large for 32 bits, size_t(-1) included, is stored as the marker that the
  // loading constructor turns back into size_t(-1).
  fout.write(instance <= uint32_t(-1) ? uint32_t(instance) : uint32_t(-1));
  writeRecord(fout, *hitem);
  const Vantor::Vec3 p = position();
  // An amount beyond 32 bits is capped rather than wrapped to a small number. On loading, the
  // matrix and not the position places the item.
  fout.write(uint32_t(std::min<size_t>(amount, uint32_t(-1))), p.x, p.y, p.z, equipped, itSlot, transform());
}

void Item::updateMatrix() {
  visual.setObjMatrix(transform());
  physic.setObjMatrix(transform());
}

// Swaps the translation and keeps rotation and scale, then goes through setObjMatrix so that view,
// body and index follow.
void Item::setPosition(float x, float y, float z) {
  Vantor::Matrix4x4 m = transform();
  m.set(3, 0, x);
  m.set(3, 1, y);
  m.set(3, 2, z);
  setObjMatrix(m);
}

void Item::setDirection(float, float, float) {}

void Item::setObjMatrix(const Vantor::Matrix4x4& m) {
  // Taken before the transform changes: an item turned on the spot keeps its place, so the index
  // stays valid.
  const Vantor::Vec3 was = position();
  setGlobalTransform(m);
  updateMatrix();
  if (!isDynamic() && position() != was) world.invalidateVobIndex();
}

void Item::moveEvent() {
  updateMatrix();
  if (!isDynamic()) world.invalidateVobIndex();
}

void Item::clearView() {
  visual = MeshObjects::Mesh();
}

void Item::setPhysicsEnable(World& w) {
  (void)w;
  setPhysicsEnable(visual);
  world.invalidateVobIndex();
}

void Item::setPhysicsEnable(const MeshObjects::Mesh& view) {
  if (view.nodesCount() == 0) return;
  // Starting from node 0 rather than an empty Bounds keeps the union tight; the check above
  // guarantees that node 0 exists.
  Bounds b = view.node(0).bounds();
  for (size_t i = 1; i < view.nodesCount(); ++i) b.assign(b, view.node(i).bounds());
  if (DynamicWorld* dw = world.physic()) setPhysicsEnable(*dw, b, skarda::MaterialGroup(hitem->material));
}

void Item::setPhysicsEnable(const ProtoMesh* mesh) {
  if (mesh == nullptr || mesh->bbox() == nullptr) return;
  Bounds b;
  b.assign(mesh->bbox());
  if (DynamicWorld* dw = world.physic()) setPhysicsEnable(*dw, b, skarda::MaterialGroup(hitem->material));
}

// The other overloads end here. physicsOn has to be set together with the body, because isDynamic
// answers from that flag.
void Item::setPhysicsEnable(DynamicWorld& dw, const Bounds& b, skarda::MaterialGroup group) {
  physic = dw.dynamicObj(transform(), b, group);
  physic.setItem(this);
  physicsOn = true;
}

void Item::setPhysicsDisable() {
  // The body leaves the physics world here, while the physics may still be walking its list.
  physic = DynamicWorld::Item();
  if (!physicsOn) return;
  physicsOn = false;
  world.invalidateVobIndex();
}

const Vantor::Vec3* Item::bBox() const {
  const ProtoMesh* p = visual.protoMesh();
  return p != nullptr ? p->bbox() : nullptr;
}

// Averages the two box corners in model space, then moves the result into the world: corners
// (0,0,0) and (10,20,30) give (5,10,15) before the transform.
Vantor::Vec3 Item::midPosition() const {
  const Vantor::Vec3* b = bBox();
  if (b == nullptr) return position();
  Vantor::Vec3 c = (b[0] + b[1]) * 0.5f;
  transform().project(c);
  return c;
}

Vantor::Vec3 Item::displayPosition() const {
  const Vantor::Vec3* b = bBox();
  Vantor::Vec3 p        = position();
  // Adds the model-space top as it is, so rotation is ignored: height 100 with a top of 20 gives
  // 120.
  if (b != nullptr) p.y += b[1].y;
  return p;
}

std::string_view Item::displayName() const {
  return hitem->name;
}

std::string_view Item::description() const {
  return hitem->description;
}

uint32_t Item::mainFlag() const {
  return uint32_t(hitem->main_flag);
}

uint32_t Item::itemFlag() const {
  return uint32_t(hitem->flags);
}

bool Item::isGold() const {
  GameScript* gs = world.script();
  if (gs == nullptr || gs->goldId() == nullptr) return false;
  return instance == gs->goldId()->index();
}

bool Item::isMulti() const {
  return (itemFlag() & ITM_MULTI) != 0;
}

bool Item::isMission() const {
  return (itemFlag() & ITM_MISSION) != 0;
}

bool Item::isRing() const {
  return (itemFlag() & ITM_RING) != 0;
}

bool Item::is2H() const {
  return (itemFlag() & (ITM_2HD_SWD | ITM_2HD_AXE)) != 0;
}

bool Item::isCrossbow() const {
  return (itemFlag() & ITM_CROSSBOW) != 0;
}

bool Item::isArmor() const {
  return (mainFlag() & ITM_CAT_ARMOR) != 0;
}

bool Item::isSpellOrRune() const {
  return (mainFlag() & ITM_CAT_RUNE) != 0;
}

bool Item::isSpell() const {
  return isSpellOrRune() && isMulti();
}

// The stacking flag splits the rune category, so isSpell and isRune are never both true.
bool Item::isRune() const {
  return isSpellOrRune() && !isMulti();
}

bool Item::isSpellShoot() const {
  if (!isSpellOrRune()) return false;
  GameScript* gs = world.script();
  if (gs == nullptr) return false;
  if (Morrak::inst() != nullptr && Morrak::inst()->version().game == 1 && hitem->spell == 47) return true;
  // As unsigned numbers, 3, 4, 5 and anything from 7 up pass, while 0, 1, 2 and 6 fail; a negative
  // value would turn large and pass.
  const uint32_t algo = uint32_t(gs->spellDesc(hitem->spell).target_collect_algo);
  return algo > 2 && algo != 6;
}

int32_t Item::spellId() const {
  return hitem->spell;
}

int32_t Item::swordLength() const {
  return hitem->range;
}

int32_t Item::cost() const {
  return hitem->value;
}

int32_t Item::sellCost() const {
  GameScript* gs     = world.script();
  const float mult   = gs != nullptr ? gs->tradeValueMultiplier() : 1.f;
  // Rounds up: a value of 25 at a multiplier of 0.5 gives 12.5 and sells for 13.
  return int32_t(std::ceil(float(hitem->value) * mult));
}

std::string_view Item::uiText(size_t i) const {
  return i < MAX_UI_ROWS ? std::string_view(hitem->text[i]) : std::string_view();
}

int32_t Item::uiValue(size_t i) const {
  return i < MAX_UI_ROWS ? hitem->count[i] : 0;
}

uint8_t Item::setAsEquipped(bool on) {
  if (on) {
    // Stops at 255, as one more would wrap the 8-bit count to 0 and read as unequipped.
    if (equipped < 255) ++equipped;
  } else if (equipped > 0) {
    --equipped;
  } else {
    // Unequipping what counts as not equipped: the inventory lost track, but never wrap round.
    Vantor::Log::e("[", hitem->name, "] inconsistent inventory state");
  }
  if (amount < equipped) Vantor::Log::e("[", hitem->name, "] inconsistent inventory state");
  // The slot is given up with the last piece, not earlier.
  if (equipped == 0) itSlot = NSLOT;
  return equipped;
}

bool Item::checkCond(const Npc& other) const {
  int32_t atr = 0, nv = 0, cPl = 0, cIt = 0;
  return checkCondUse(other, atr, nv) && checkCondRune(other, cPl, cIt);
}

// Writes atr and nv on failure and leaves them alone on success, so the caller must set them
// first. Meeting a minimum exactly is enough: 30 of 30 passes, 29 fails.
bool Item::checkCondUse(const Npc& other, int32_t& atr, int32_t& nv) const {
  for (size_t i = 0; i < skarda::IItem::condition_count; ++i) {
    // A minimum of zero marks an unused row.
    if (hitem->cond_value[i] == 0) continue;
    const auto a = Attribute(uint8_t(hitem->cond_atr[i]));
    if (other.attribute(a) < hitem->cond_value[i]) {
      atr = hitem->cond_atr[i];
      nv  = hitem->cond_value[i];
      return false;
    }
  }
  return true;
}

bool Item::checkCondRune(const Npc& other, int32_t& cPl, int32_t& cIt) const {
  cIt = hitem->mag_circle;
  cPl = other.mageCycle();
  return cPl >= cIt;
}

// Besides the base view, torchView comes from a second record of the same instance, and the mesh
// of ItLsTorchburned lends its box to the body without being shown.
ItemTorchBurning::ItemTorchBurning(World& owner, size_t inst, Type type) : Item(owner, inst, type) {
  viewRecord = std::make_shared<skarda::IItem>();
  GameScript* gs = owner.script();
  if (gs != nullptr && gs->isInstanceSymbol(inst)) gs->initializeInstanceItem(viewRecord, inst);
  if (!viewRecord->visual.empty()) torchView = owner.addView(viewRecord->visual, viewRecord->visual_skin, 0, 0);
  // The base class moves only its own visual, so torchView has to be placed separately, here and
  // in moveEvent.
  torchView.setObjMatrix(transform());
  if (gs == nullptr) return;
  const size_t burned = gs->findSymbolIndex("ItLsTorchburned");
  if (burned == size_t(-1) || !gs->isInstanceSymbol(burned)) return;
  auto rec = std::make_shared<skarda::IItem>();
  gs->initializeInstanceItem(rec, burned);
  if (const ProtoMesh* mesh = Resources::loadMesh(rec->visual)) setPhysicsEnable(mesh);
}

void ItemTorchBurning::moveEvent() {
  Item::moveEvent();
  torchView.setObjMatrix(transform());
}

void ItemTorchBurning::clearView() {
  Item::clearView();
  torchView = MeshObjects::Mesh();
}
