// Builds an animation set from a fuzzed model script and fuzzed MAN files, then runs every
// sequence's queries and frame steps at times taken from the input; or builds a skeleton from a
// fuzzed model hierarchy. Reader errors are expected outcomes; a crash, hang or sanitizer report
// is not.
//
// Input: a selector byte, then for the set: u32-length-prefixed blocks, the first the model script,
// the next up to four the MAN files of the script's first animations; the rest are times.
#include "graphics/mesh/animation.h"
#include "graphics/mesh/animationsoundsink.h"
#include "graphics/mesh/animmath.h"
#include "graphics/mesh/skeleton.h"

#include <skarda/errors.h>
#include <skarda/model_hierarchy.h>
#include <skarda/model_script.h>
#include <skarda/stream.h>
#include <skarda/vfs.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;

  bool take(void* out, std::size_t n) {
    if (size < n) return false;
    if (n == 0) return true;
    std::memcpy(out, data, n);
    data += n;
    size -= n;
    return true;
  }
  std::vector<std::byte> block() {
    std::uint32_t n = 0;
    if (!take(&n, 4)) return {};
    n = std::uint32_t(std::min<std::size_t>(n, size));
    std::vector<std::byte> out(n);
    take(out.data(), n);
    return out;
  }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    take(&v, std::min<std::size_t>(8, size));
    return v;
  }
};

class NullSounds final : public AnimationSoundSink {
 public:
  void emitSoundEffect(std::string_view, float, bool) override { ++count; }
  void emitSoundGround(std::string_view, float, bool) override { ++count; }
  bool groundSounds() const override { return true; }
  std::size_t count = 0;
};

void exercise(const Animation::Sequence& s, Input& in) {
  const std::uint64_t barrier = in.u64(), sTime = in.u64(), now = in.u64();
  const auto combo = std::uint16_t(barrier);
  Animation::EvCount ev;
  s.processEvents(barrier, sTime, now, ev);
  NullSounds sounds;
  s.processSfx(barrier, sTime, now, sounds);
  std::uint64_t a = 0, b = 0;
  bool invert = false;
  (void)s.extractFrames(a, b, invert, barrier, sTime, now);
  (void)s.totalTime();
  (void)s.atkTotalTime(combo);
  (void)s.isFinished(now, sTime, combo);
  (void)s.canInterrupt(now, sTime, combo);
  (void)s.isDefParWindow(now - sTime);
  (void)s.isDefWindow(now - sTime);
  (void)s.isAttackAnim();
  (void)s.isPrehit(sTime, now);
  char scheme[64];
  s.schemeName(scheme);
  if (std::strlen(scheme) > 63) __builtin_trap();
  (void)s.translateXZ(now);
  (void)s.speed(sTime, now);
  for (std::size_t i = 0; i + 1 < s.data->samples.size() && i < 8; ++i)
    (void)mkMatrix(mix(s.data->samples[i], s.data->samples[i + 1], float(i) / 8.f));
}

void buildSet(Input& in) {
  const std::vector<std::byte> scriptBytes = in.block();
  skarda::ModelScript script;
  auto sr = skarda::Read::from(scriptBytes.data(), scriptBytes.size());
  script.load(sr.get());

  std::vector<std::vector<std::byte>> mans;
  for (std::size_t i = 0; i < script.animations.size() && i < 4; ++i) mans.push_back(in.block());
  skarda::Vfs files;
  for (std::size_t i = 0; i < mans.size(); ++i) {
    const std::string name = "FUZZ-" + script.animations[i].name + ".MAN";
    files.mount(skarda::VfsNode::file(name, skarda::VfsFileDescriptor(mans[i].data(), mans[i].size())), "/",
                skarda::VfsOverwriteBehavior::ALL);
  }

  const Animation set(script, "FUZZ", files);
  for (const auto& s : set.all()) {
    if (set.sequence(s.name) == nullptr && !s.name.empty()) __builtin_trap();
    exercise(s, in);
  }
  set.debug();
}

void buildSkeleton(Input& in) {
  skarda::ModelHierarchy h;
  auto r = skarda::Read::from(reinterpret_cast<const std::byte*>(in.data), in.size);
  h.load(r.get());
  const Skeleton sk(h, nullptr, "FUZZ.MDH");
  if (sk.tr.size() != sk.nodes.size()) __builtin_trap();
  (void)sk.findNode("BIP01", Skeleton::none);
  (void)sk.findRootNode();
  (void)sk.colisionHeight();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  std::uint8_t selector = 0;
  if (!in.take(&selector, 1)) return 0;
  try {
    if (selector & 1)
      buildSkeleton(in);
    else
      buildSet(in);
  } catch (const skarda::Error&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
