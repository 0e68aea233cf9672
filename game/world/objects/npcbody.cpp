/*
 * Places a character in the world and turns that placement into the matrix it is drawn with. The
 * setters store position, heading, pitch and roll and mark the change in durtyTranform; some also
 * move the physics capsule. updateAnimation consumes those marks, gives the visual a new matrix
 * and then advances the pose. The queries further down combine the stored position with the pose,
 * the skeleton or the capsule, so matrix-based results are only as fresh as the last
 * updateAnimation.
 */
#include "npc.h"

#include "camera.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <skarda/addon/guild_values.h>
#include <skarda/addon/npc.h>

#include <cmath>

namespace {

constexpr float pi = 3.1415927f;

// Row 3 holds the translation, the same cells updateAnimation overwrites when only the position
// changed.
Vantor::Vec3 translation(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

// Squared length without the root: (3, 0, 4) gives 25, so results must be compared with squared
// ranges.
float qLength(const Vantor::Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

bool Npc::setPosition(float px, float py, float pz) {
  // Exact comparison: an unchanged position leaves both the marks and the capsule alone, and false
  // tells the caller nothing moved.
  if (x == px && y == py && z == pz) return false;
  x = px;
  y = py;
  z = pz;
  durtyTranform |= TR_Pos;
  physic.setPosition(Vantor::Vec3{px, py, pz});
  return true;
}

bool Npc::setPosition(const Vantor::Vec3& p) { return setPosition(p.x, p.y, p.z); }

// Moves only the drawn body; the capsule stays where the last setPosition put it.
void Npc::setViewPosition(const Vantor::Vec3& p) {
  x = p.x;
  y = p.y;
  z = p.z;
  durtyTranform |= TR_Pos;
}

void Npc::setDirection(const Vantor::Vec3& d) {
  // dir keeps the whole vector, while the heading below uses only its horizontal part.
  dir = d;
  setDirection(angleDir(d.x, d.z));
}

void Npc::setDirection(float degrees) {
  angle = degrees;
  durtyTranform |= TR_Rot;
  physic.setRotation(degrees);
}

bool Npc::setDirectionY(float degrees) {
  // Pitch is held within -90 to 90 degrees, and is stored only while diving or on a ladder;
  // otherwise false is returned and angleY keeps its old value.
  if (degrees > 90) degrees = 90;
  if (degrees < -90) degrees = -90;
  degrees = std::fmod(degrees, 360.f);
  const bool ladder = currentInteract != nullptr && currentInteract->isLadder();
  if (!isDive() && !ladder) return false;
  angleY = degrees;
  durtyTranform |= TR_Rot;
  return true;
}

void Npc::setRunAngle(float a) {
  runAng = a;
  durtyTranform |= TR_Rot;
}

float Npc::angleDir(float dx, float dz) {
  // Headings are degrees from +x towards +z: (0, 1) gives 90 and (-1, 0) gives 180. A zero vector
  // has no direction and yields 0.
  if (dx == 0 && dz == 0) return 0;
  return std::atan2(dz, dx) * 180.f / pi;
}

void Npc::setProcessPolicy(NpcProcessPolicy p) {
  // mkPositionMatrix applies the roll only to the player, so it is cleared when a character stops
  // being one.
  if (p != aiPolicy && aiPolicy == NpcProcessPolicy::Player) runAng = 0;
  aiPolicy = p;
}

bool Npc::hasAutoroll() const {
  const GameScript* script = owner.script();
  if (script == nullptr) return true;
  const auto& gil = script->guildVal();
  // As an unsigned number a negative guild becomes huge and fails the range check below instead of
  // indexing before the table.
  const auto g    = uint32_t(guild());
  // The table lists exceptions: a guild outside it, or a missing script, leaves autoroll on.
  return g >= std::size(gil.disable_autoroll) || gil.disable_autoroll[g] == 0;
}

bool Npc::isAlignedToGround() const {
  // The dead and the lying follow the slope whatever their guild; for others the script's guild
  // table decides.
  if (isDead() || (bodyStateMasked() == BS_LIE)) return true;
  const GameScript* script = owner.script();
  if (script == nullptr) return false;
  const auto& gil = script->guildVal();
  const auto g    = uint32_t(guild());
  return g < std::size(gil.surface_align) && gil.surface_align[g] != 0;
}

Vantor::Vec3 Npc::groundNormal() const {
  // The ground the movement last probed under the character.
  const Vantor::Vec3 n = mvAlgo.groundNormal();
  // Straight up stands for "no tilt", including when no ground has been probed and the normal is
  // still zero.
  if (!isAlignedToGround() || isInAir() || isSwim() || (n.x == 0 && n.y == 0 && n.z == 0)) return {0, 1, 0};
  return n;
}

Vantor::Matrix4x4 Npc::mkPositionMatrix() const {
  auto mt = Vantor::Matrix4x4::mkIdentity();
  mt.translate(x, y, z);
  // The model faces +z when unturned, while heading 0 means +x. Heading 90 therefore needs no
  // turn, and heading 0 needs 90 degrees.
  mt.rotateOY(90 - angle);
  if (isAlignedToGround()) {
    auto n         = groundNormal();
    const float ln = std::sqrt(qLength(n));
    if (ln > 0) n = {n.x / ln, n.y / ln, n.z / ln};
    const float rad = angle * pi / 180.f;
    // The part of the unit normal that lies along the heading; its arcsine is the pitch. Heading 0
    // on normal (0.6, 0.8, 0) gives 0.6, about 37 degrees. The clamp below keeps rounding from
    // pushing the value past 1, where asin returns NaN.
    const float d   = std::cos(rad) * n.x + std::sin(rad) * n.z;
    mt.rotateOX(std::asin(std::max(-1.f, std::min(1.f, d))) * 180.f / pi);
  } else if (isDive()) {
    mt.rotateOX(-angleY);
  }
  if (isPlayer() && !isAlignedToGround()) mt.rotateOZ(runAng);
  // Applied last, so the model is scaled in its own axes before it is turned and moved.
  mt.scale(sz[0], sz[1], sz[2]);
  return mt;
}

void Npc::updateAnimation(uint64_t dt, bool force) {
  if (isPlayer()) {
    const GameSession* session = owner.gameSession();
    const Camera* cam          = session != nullptr ? const_cast<GameSession*>(session)->camera() : nullptr;
    // A free camera freezes the player's animation time, yet a pending move or turn is still
    // carried into the matrix.
    if (cam != nullptr && cam->isFree()) dt = 0;
  }
  if (durtyTranform != 0) {
    const auto gn = groundNormal();
    // A new slope changes the tilt even when only the position was marked, so it forces the full
    // rebuild below.
    if (gn != lastGroundNormal) {
      durtyTranform |= TR_Rot;
      lastGroundNormal = gn;
    }
    sfxWeapon.setPosition(x, y, z);
    // With nothing but a move pending, turn and scale in the visual's matrix are still valid and
    // only its translation is replaced. Any other mark needs the whole matrix.
    if (durtyTranform == TR_Pos) {
      auto m = visual.transform();
      m.set(3, 0, x);
      m.set(3, 1, y);
      m.set(3, 2, z);
      visual.setObjMatrix(m, false);
    } else {
      visual.setObjMatrix(mkPositionMatrix(), false);
    }
    durtyTranform = 0;
  }
  if (visual.updateAnimation(this, nullptr, owner, dt, force)) visual.syncAttaches();
}

// Zero time with force set: pending marks reach the visual without the animation advancing.
void Npc::updateTransform() { updateAnimation(0, true); }

float Npc::rotationRad() const { return angle * pi / 180.f; }

float Npc::rotationYRad() const { return angleY * pi / 180.f; }

Vantor::Matrix4x4 Npc::transform() const { return visual.transform(); }

const Vantor::Vec3* Npc::bBox() const {
  const Skeleton* sk = visual.visualSkeleton();
  return sk != nullptr ? sk->bbox : nullptr;
}

const Vantor::Vec3* Npc::bBoxCol() const {
  const Skeleton* sk = visual.visualSkeleton();
  return sk != nullptr ? sk->bboxCol : nullptr;
}

// The root bone's height above the feet, so the centre rises and sinks with the pose.
Vantor::Vec3 Npc::centerPosition() const { return {x, y + visual.pose().rootHeight(), z}; }

Vantor::Vec3 Npc::collosionCenter() const { return position() + physic.centerAsym(); }

Vantor::Vec3 Npc::displayPosition() const { return position() + visual.displayPosition(); }

float Npc::qDistTo(const Vantor::Vec3& p) const { return qLength(p - centerPosition()); }

float Npc::qDistTo(const WayPoint* p) const {
  // No waypoint counts as distance 0, which a caller cannot tell from having arrived.
  if (p == nullptr) return 0;
  return qDistTo(p->position());
}

float Npc::qDistTo(const Npc& other) const { return qLength(other.centerPosition() - centerPosition()); }

Vantor::Vec3 Npc::fightDistanceTo(const Npc& target) const {
  // Both root offsets are turned and scaled with this character's matrix; the result points from
  // the target's root to this one's.
  const auto m   = transform();
  auto rootOf    = [&m](const Npc& n) {
    const Skeleton* sk = n.visual.visualSkeleton();
    Vantor::Vec3 r     = sk != nullptr ? sk->rootTr : Vantor::Vec3{};
    // Only the turn and scale of the matrix apply to a translation.
    float v[3] = {r.x, r.y, r.z}, o[3] = {};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) o[i] += m.at(k, i) * v[k];
    return Vantor::Vec3{o[0], o[1], o[2]};
  };
  return (position() + rootOf(*this)) - (target.position() + rootOf(target));
}

Vantor::Vec3 Npc::cameraBone(bool firstPerson) const {
  const Pose& pose = visual.pose();
  // Before a skeleton is set there are no bones, so the plain position stands in.
  if (pose.boneCount() == 0) return position();
  if (firstPerson) {
    const size_t head = pose.findNode("BIP01 HEAD");
    // An index at or past the bone count means the pose has no such head; the root bone is used
    // instead.
    if (head < pose.boneCount()) return translation(pose.bone(head));
  }
  return translation(pose.rootBone());
}

Vantor::Matrix4x4 Npc::cameraMatrix(bool firstPerson) const {
  const Pose& pose = visual.pose();
  if (pose.boneCount() == 0) return transform();
  if (firstPerson) {
    const size_t head = pose.findNode("BIP01 HEAD");
    if (head < pose.boneCount()) return pose.bone(head);
  }
  return pose.rootBone();
}

Vantor::Vec3 Npc::mapBone(std::string_view name) const {
  const Pose& pose = visual.pose();
  const size_t id  = pose.findNode(name);
  if (id < pose.boneCount()) return translation(pose.bone(id));
  // For an unknown bone the capsule's centre height is used, or the foot height when there is no
  // capsule.
  return {x, physic.isEmpty() ? y : physic.centerY(), z};
}

Vantor::Vec3 Npc::mapWeaponBone() const { return visual.mapWeaponBone(); }

Vantor::Vec3 Npc::mapHeadBone() const { return visual.mapHeadBone(); }
