/*
 * Starts and stops particle effects as an animation's frames go by. The step's interval comes from
 * extractFrames, each effect's script frame is mapped to a sample index, and those crossed act on
 * the visual's slot given by their index.
 */
#include "graphics/mesh/animationsequence.h"

#include "graphics/effect.h"
#include "graphics/mesh/animationdata.h"
#include "graphics/mesh/mdlvisual.h"
#include "world/objects/pfxemitter.h"

void Animation::Sequence::processPfx(uint64_t barrier, uint64_t sTime, uint64_t now, MdlVisual& visual,
                                     World& world) const {
  if (data == nullptr || data->pfx.empty()) return;
  uint64_t a = 0, b = 0;
  bool invert = false;
  if (!extractFrames(a, b, invert, barrier, sTime, now)) return;

  const AnimData& d = *data;
  auto frame        = [&d](const MdsParticleEffect& p) {
    return frameClamp(p.frame, d.firstFrame, d.numFrames, d.lastFrame);
  };
  if (!invert) {
    for (const auto& p : d.pfx)
      if (a <= frame(p) && frame(p) < b) processPfx(p, visual, world);
    return;
  }
  // A wrapped loop step: first what lies before the loop's end, then what follows its start.
  for (const auto& p : d.pfx)
    if (frame(p) >= b) processPfx(p, visual, world);
  // extractFrames swaps the bounds of a wrapped step: frames 8 to 12 of a 10-frame loop give a = 2
  // and b = 8, so 8 and 9 are handled above and 0 and 1 here.
  for (const auto& p : d.pfx)
    if (frame(p) < a) processPfx(p, visual, world);
}

void Animation::Sequence::processPfx(const MdsParticleEffect& p, MdlVisual& visual, World& world) {
  if (p.pfxStop) {
    visual.stopEffect(p.index);
    return;
  }
  if (p.name.empty()) return;
  Effect e(PfxEmitter(world, p.name), p.position);
  e.setActive(true);
  visual.startEffect(world, std::move(e), p.index, false);
}
