/*
 * Plays one patch through a growing pool of synthesizer instances. noteOn() picks or makes an
 * instance whose key is free and returns a ticket that noteOff() needs to end that key; mix() adds
 * up all instances. Copies of a font share one Impl, so they share the pool, the patch and the
 * pan. The note trace and the frame stamp are global to all fonts, and a stamp holds until the
 * next one.
 */
#include "musicplayer/soundfont.h"

#include "musicplayer/dlscollection.h"

#include <algorithm>
#include <climits>

namespace Dx8 {

namespace {

SoundFont::NoteTrace& noteTrace() {
  static SoundFont::NoteTrace trace;
  return trace;
}
int64_t stampedFrame = 0;

// The kit channel an instance's keys play on.
constexpr int kChannel = 0;

}  // namespace

void SoundFont::setNoteTrace(NoteTrace trace) {
  // An empty function turns the trace off, since noteOn() and noteOff() test it before calling.
  noteTrace() = std::move(trace);
}

void SoundFont::stampFrame(int64_t frame) {
  stampedFrame = frame;
}

SoundFont::Instance::~Instance() {
  // The destructor body runs before the members go, so fnt is closed while shData still holds the
  // samples.
  Hydra::finalize(fnt);
}

SoundFont::Impl::~Impl() = default;

std::shared_ptr<SoundFont::Data> SoundFont::shared(const DlsCollection& dls, const std::vector<Wave>& wave) {
  return std::make_shared<Data>(dls, wave);
}

SoundFont::SoundFont(std::shared_ptr<Data>& data, uint32_t dwPatch) : impl(std::make_shared<Impl>()) {
  impl->shData  = data;
  impl->dwPatch = dwPatch;
}

int SoundFont::bankOf(uint32_t dwPatch) {
  const uint32_t lsb = (dwPatch >> 8) & 0xFF;
  const uint32_t msb = (dwPatch >> 16) & 0xFF;
  // Patch 0x00010203 has msb 1 and lsb 2, which gives bank 0x102 = 258; its low byte 3 is the
  // program. Bits 24 to 31 play no part.
  return int(((msb & 0x7F) << 8) | (lsb & 0x7F));
}

std::shared_ptr<SoundFont::Instance> SoundFont::makeInstance() {
  auto in    = std::make_shared<Instance>();
  in->shData = impl->shData;
  in->owner  = impl.get();
  if (impl->shData) in->fnt = impl->shData->hydra.toTsf();
  const int bank    = bankOf(impl->dwPatch);
  const int program = int(impl->dwPatch & 0xFF);
  in->preset        = Hydra::presetIndex(in->fnt, bank, program);
  // The instance plays on its channel 0, so the band's pan reaches every key it starts.
  Hydra::channelSetPreset(in->fnt, kChannel, bank, program);
  Hydra::setOutput(in->fnt, 44100, 0);
  Hydra::channelSetPan(in->fnt, 0, impl->pan);
  Hydra::channelSetPan(in->fnt, 1, impl->pan);
  impl->inst.push_back(in);
  return in;
}

SoundFont::Ticket SoundFont::noteOn(uint8_t note, uint8_t velocity) {
  if (!impl) return Ticket();
  std::shared_ptr<Instance> target;
  // The first instance on which this key is free wins, so different keys share an instance and
  // only a repeated key needs a second one.
  for (auto& in : impl->inst)
    if (!in->alloc.test(note)) {
      target = in;
      break;
    }
  if (!target) target = makeInstance();
  target->alloc.set(note);
  // The half step keeps velocity 0 above zero (0.5 / 127 = 0.004); 64 gives 0.508.
  Hydra::channelNoteOn(target->fnt, kChannel, note, (float(velocity) + 0.5f) / 127.0f);
  if (auto& trace = noteTrace()) trace(NoteEvent{true, stampedFrame, note, velocity, impl.get()});
  return Ticket{target, note};
}

void SoundFont::noteOff(Ticket& t) {
  // An empty ticket or a key that is no longer held is ignored, and no event is traced for it.
  if (!t.impl || !t.impl->alloc.test(t.note)) return;
  t.impl->alloc.reset(t.note);
  Hydra::channelNoteOff(t.impl->fnt, kChannel, t.note);
  if (auto& trace = noteTrace()) trace(NoteEvent{false, stampedFrame, t.note, 0, t.impl->owner});
}

void SoundFont::mix(float* out, size_t frames) {
  if (!impl) return;
  // The kit renders in int-sized runs.
  while (frames > 0) {
    // Half of INT_MAX keeps the count of stereo samples, twice the frames, within int.
    const int chunk = int(std::min<size_t>(frames, INT_MAX / 2));
    for (auto& in : impl->inst) Hydra::renderFloat(in->fnt, out, chunk, 1);
    out += size_t(chunk) * 2;
    frames -= size_t(chunk);
  }
}

bool SoundFont::hasNotes() const {
  if (!impl) return false;
  for (auto& in : impl->inst)
    if (Hydra::hasNotes(in->fnt)) return true;
  return false;
}

void SoundFont::setPan(float p) {
  if (!impl) return;
  // Stored for instances made later; the loop updates those that already exist.
  impl->pan = p;
  for (auto& in : impl->inst) {
    Hydra::channelSetPan(in->fnt, 0, p);
    Hydra::channelSetPan(in->fnt, 1, p);
  }
}

size_t SoundFont::instanceCount() const {
  return impl ? impl->inst.size() : 0;
}

}  // namespace Dx8
