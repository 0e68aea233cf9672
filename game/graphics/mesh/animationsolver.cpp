/*
 * Finds the sequence a model should play by building its name and searching a stack of skeletons.
 * Searches go from the newest overlay to the oldest and then to the base skeleton, so an overlay
 * can replace single animations and leave the rest. Some idle and move results are cached by
 * weapon state and walk mode; whatever changes the base or the overlays has to clear that cache.
 * Overlays expire in update and are the only state that save and load carry.
 */
#include "graphics/mesh/animationsolver.h"

#include "game/serialize.h"
#include "graphics/mesh/skeleton.h"
#include "morrak.h"
#include "resources.h"
#include "world/objects/interactive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::string_view weaponName(WeaponState st) {
  switch (st) {
    case WeaponState::NoWeapon:
      return "";
    case WeaponState::Fist:
      return "FIST";
    case WeaponState::W1H:
      return "1H";
    case WeaponState::W2H:
      return "2H";
    case WeaponState::Bow:
      return "BOW";
    case WeaponState::CBow:
      return "CBOW";
    case WeaponState::Mage:
      return "MAG";
  }
  return "";
}

// Longest name a filled pattern gives; longer ones are cut.
constexpr size_t maxName = 127;

// The pattern with its first "%s" replaced by first and every later one by rest. The data is
// copied as text, never handed to a formatter.
size_t fillPattern(char (&out)[maxName + 1], std::string_view pattern, std::string_view first,
                   std::string_view rest) {
  size_t n     = 0;
  bool isFirst = true;
  auto put     = [&](std::string_view s) {
    // n never exceeds maxName, so the subtraction can't wrap and the final NUL always fits.
    const size_t k = std::min(s.size(), maxName - n);
    std::memcpy(out + n, s.data(), k);
    n += k;
  };
  for (size_t i = 0; i < pattern.size() && n < maxName; ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
      put(isFirst ? first : rest);
      isFirst = false;
      ++i;
      continue;
    }
    out[n++] = pattern[i];
  }
  out[n] = '\0';
  return n;
}

}  // namespace

void AnimationSolver::setSkeleton(const Skeleton* sk) {
  baseSk = sk;
  invalidateCache();
}

void AnimationSolver::addOverlay(const Skeleton* sk, uint64_t time) {
  // An overlay must have as many nodes as the base, so the base has to be set first; otherwise the
  // call does nothing.
  if (sk == nullptr || baseSk == nullptr || sk->nodes.size() != baseSk->nodes.size()) return;
  overlay.push_back({sk, time});
  invalidateCache();
}

bool AnimationSolver::hasOverlay(const Skeleton* sk) const {
  for (const auto& o : overlay)
    if (o.skeleton == sk) return true;
  return false;
}

void AnimationSolver::delOverlay(const Skeleton* sk) {
  for (size_t i = 0; i < overlay.size(); ++i)
    if (overlay[i].skeleton == sk) {
      overlay.erase(overlay.begin() + ptrdiff_t(i));
      invalidateCache();
      return;
    }
}

void AnimationSolver::delOverlay(std::string_view sk) {
  delOverlay(sk, &Resources::loadSkeleton);
}

void AnimationSolver::delOverlay(std::string_view sk, SkeletonLoader loader) {
  // With no overlays there is nothing to remove, so the loader isn't called.
  if (overlay.empty()) return;
  if (const Skeleton* s = loader(sk)) delOverlay(s);
}

void AnimationSolver::clearOverlays() {
  overlay.clear();
  invalidateCache();
}

void AnimationSolver::update(uint64_t tickCount) {
  for (size_t i = 0; i < overlay.size();) {
    // A time of 0 never expires. Otherwise it is the last tick the overlay holds: 500 survives
    // tick 500 and goes at 501.
    if (overlay[i].time != 0 && overlay[i].time < tickCount) {
      overlay.erase(overlay.begin() + ptrdiff_t(i));
      invalidateCache();
      continue;
    }
    ++i;
  }
}

void AnimationSolver::invalidateCache() {
  // Null marks a slot as unsolved. Left uncleared, solveAnim could go on returning a sequence from
  // a removed overlay.
  std::memset(cache, 0, sizeof(cache));
}

const Animation::Sequence* AnimationSolver::solveFrm(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (size_t i = overlay.size(); i-- > 0;)
    if (const auto* s = overlay[i].skeleton->sequence(name)) return s;
  if (baseSk == nullptr) return nullptr;
  return baseSk->sequence(name);
}

const Animation::Sequence* AnimationSolver::solveFrm(std::string_view fview, WeaponState st) const {
  char name[maxName + 1];
  const std::string_view w = weaponName(st);
  // Up to three names are tried: T_%s_2_%sRUN with W1H gives T_1H_2_1HRUN, then T__2_RUN, then
  // T_FIST_2_RUN, where only the first placeholder gets text.
  size_t n                 = fillPattern(name, fview, w, w);
  if (const auto* s = solveFrm(std::string_view(name, n))) return s;
  n = fillPattern(name, fview, "", "");
  if (const auto* s = solveFrm(std::string_view(name, n))) return s;
  n = fillPattern(name, fview, "FIST", "");
  return solveFrm(std::string_view(name, n));
}

const Animation::Sequence* AnimationSolver::solveNext(const Animation::Sequence& sq) const {
  if (sq.next.empty()) return nullptr;
  for (size_t i = overlay.size(); i-- > 0;) {
    const Skeleton* sk = overlay[i].skeleton;
    // An overlay that owns sq uses its linked successor; the others are searched by name, so a
    // newer overlay can replace the successor of an older skeleton's animation.
    if (sq.owner != nullptr && sq.owner == sk->animation() && sq.nextPtr != nullptr) return sq.nextPtr;
    if (const auto* s = sk->sequence(sq.next)) return s;
  }
  if (baseSk == nullptr) return nullptr;
  // For the base's own sequence the link is final: a null nextPtr doesn't lead to a search by
  // name.
  if (sq.owner != nullptr && sq.owner == baseSk->animation()) return sq.nextPtr;
  return baseSk->sequence(sq.next);
}

const Animation::Sequence* AnimationSolver::solveAnim(Anim a, WeaponState st, WalkBit wlkMode,
                                                      const Pose& pose) const {
  const bool cached = (a == Idle || a == Move) && (st == WeaponState::NoWeapon || st == WeaponState::Fist) &&
                      (wlkMode == WM_Run || wlkMode == WM_Walk);
  if (!cached) return implSolveAnim(a, st, wlkMode, pose);
  // A failed search leaves the slot null and runs again on the next call. The pose isn't part of
  // the key, so a cached result is returned whatever pose is passed.
  auto& slot = cache[a - 1][uint8_t(st)][wlkMode];
  if (slot == nullptr) slot = implSolveAnim(a, st, wlkMode, pose);
  return slot;
}

const Animation::Sequence* AnimationSolver::solveAnim(WeaponState st, WeaponState cur, bool run) const {
  if (st == cur) return nullptr;
  // Drawing depends on the new weapon, putting away on the old one: W2H without run looks first
  // for T_2H_2_2HRUN, and going from Bow to NoWeapon for T_BOWRUN_2_BOW.
  if (st != WeaponState::NoWeapon) {
    if (uint8_t(st) < uint8_t(WeaponState::Fist) || uint8_t(st) > uint8_t(WeaponState::Mage)) return nullptr;
    return solveFrm(run ? "T_MOVE_2_%sMOVE" : "T_%s_2_%sRUN", st);
  }
  return solveFrm(run ? "T_%sMOVE_2_MOVE" : "T_%sRUN_2_%s", cur);
}

const Animation::Sequence* AnimationSolver::solveAnim(std::string_view scheme, bool run, bool invest) const {
  std::string name = run ? "T_MAGMOVE_2_" : "T_MAGRUN_2_";
  name.append(scheme).append(invest ? "CAST" : "SHOOT");
  // Scheme FIRE with invest but not run tries T_MAGRUN_2_FIRECAST. The fallback, S_FIRESHOOT, is
  // the same with or without invest.
  if (const auto* s = solveFrm(name)) return s;
  name = "S_";
  name.append(scheme).append("SHOOT");
  return solveFrm(name);
}

const Animation::Sequence* AnimationSolver::solveAnim(Interactive* inter, Anim a, const Pose&) const {
  if (inter == nullptr) return nullptr;
  switch (a) {
    case InteractIn:
      return inter->animNpc(*this, Interactive::In);
    case InteractOut:
      return inter->animNpc(*this, Interactive::Out);
    case InteractToStand:
      return inter->animNpc(*this, Interactive::ToStand);
    case InteractFromStand:
      return inter->animNpc(*this, Interactive::FromStand);
    default:
      return nullptr;
  }
}

// Both names are searched as given; no placeholder is filled here.
const Animation::Sequence* AnimationSolver::solveDead(std::string_view format1,
                                                      std::string_view format2) const {
  if (const auto* s = solveFrm(format1)) return s;
  return solveFrm(format2);
}

const Animation::Sequence* AnimationSolver::solveMag(std::string_view format, std::string_view spell) const {
  char name[maxName + 1];
  const size_t n = fillPattern(name, format, spell, spell);
  return solveFrm(std::string_view(name, n));
}

uint8_t AnimationSolver::gameEdition() const {
  // An edition of 0 means none was set: the running game decides, and 2 is used when there is no
  // game instance.
  if (edition != 0) return edition;
  const Morrak* game = Morrak::inst();
  return game != nullptr ? game->version().game : 2;
}

void AnimationSolver::save(Serialize& fout) const {
  fout.write(uint32_t(overlay.size()));
  // Written in stack order, so load restores the same search priority. The base skeleton isn't
  // saved and has to be set separately.
  for (const auto& o : overlay) fout.write(o.skeleton->name(), o.time);
}

void AnimationSolver::load(Serialize& fin) {
  load(fin, &Resources::loadSkeleton);
}

void AnimationSolver::load(Serialize& fin, SkeletonLoader loader) {
  uint32_t n = 0;
  fin.read(n);
  // Every entry is at least a name length and a time: a count beyond the bytes left fails here.
  fin.checkLeft(uint64_t(n) * (sizeof(uint32_t) + sizeof(uint64_t)));
  overlay.clear();
  std::string name;
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t time = 0;
    fin.read(name, time);
    // Name and time are read before this test, so an overlay whose skeleton can't be loaded is
    // dropped while the next entry still lines up.
    if (const Skeleton* sk = loader(name)) overlay.push_back({sk, time});
  }
  invalidateCache();
}
