/*
 * Tells which sounds a world is playing by giving each name a tone of its own length. Building a
 * sound or a wave file records the name and length in two maps, and playing reads an effect's
 * length back into the name. The maps are shared under one lock.
 */
#include "heardsounds.h"

#include "morrak.h"
#include "sound/soundfx.h"
#include "sound/worldsound.h"

#include <Vantor/io/memreader.h>
#include <Vantor/sound/sound.h>

namespace game_kit {

namespace {

constexpr uint32_t rate = 22050;

// Low byte first, as the WAV format stores its numbers.
void put16(std::string& s, uint16_t v) {
  s += char(v & 0xff);
  s += char(v >> 8);
}

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
}

// A mono 16-bit tone; lengths in steps of 20 ms are whole frames at this rate, so the clip reports
// exactly the length it was made with.
std::string tone(uint64_t ms) {
  // At 22,050 frames a second, 20 ms are 441 frames and 3,000 ms are 66,150.
  const uint32_t frames = uint32_t(uint64_t(rate) * ms / 1000);
  std::string s         = "RIFF";
  // The RIFF size leaves out its first 8 bytes: 44 bytes of header less 8 is 36, plus two bytes
  // for each frame.
  put32(s, 36 + frames * 2);
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, 1);
  put16(s, 1);
  put32(s, rate);
  put32(s, rate * 2);
  put16(s, 2);
  put16(s, 16);
  s += "data";
  put32(s, frames * 2);
  for (uint32_t i = 0; i < frames; ++i) put16(s, uint16_t((i / 25) % 2 == 0 ? 4000 : -4000));
  return s;
}

}  // namespace

// The first name gets 3,000 ms, the second 3,020 and the third 3,040; a known name keeps its
// length.
uint64_t HeardSounds::lengthFor(std::string_view name) {
  std::lock_guard guard(sync);
  const std::string key(name);
  if (auto it = byName.find(key); it != byName.end()) return it->second;
  // Long enough to outlast a test, so a single-instance sound is still playing when asked again.
  const uint64_t len = 3000 + 20 * byName.size();
  byName.emplace(key, len);
  byLength.emplace(len, key);
  return len;
}

SoundFx HeardSounds::build(std::string_view name) {
  const std::string wav = tone(lengthFor(name));
  Vantor::MemReader in(wav.data(), wav.size());
  return SoundFx(Vantor::Sound(in));
}

void HeardSounds::install(Morrak& game) {
  // The builder holds a pointer to this object, which must live as long as the game may call it.
  game.setSoundFxBuilder([this](std::string_view name, bool) { return build(name); });
}

std::string HeardSounds::waveFile(std::string_view name) {
  return tone(lengthFor(name));
}

// Gives an empty name for a length that was not handed out here.
std::string HeardSounds::nameOf(uint64_t lengthMs) const {
  std::lock_guard guard(sync);
  auto it = byLength.find(lengthMs);
  return it != byLength.end() ? it->second : std::string();
}

std::vector<HeardSounds::Heard> HeardSounds::playing(WorldSound& ws) const {
  std::vector<std::shared_ptr<WorldSound::Effect>> all;
  {
    // The lock covers only the copying; the shared pointers then keep the effects alive while they
    // are examined.
    std::lock_guard guard(ws.sync);
    all = ws.effect;
    all.insert(all.end(), ws.effect3d.begin(), ws.effect3d.end());
    for (const auto& [name, e] : ws.freeSlot)
      if (e != nullptr) all.push_back(e);
  }
  std::vector<Heard> out;
  for (const auto& e : all) {
    if (e->eff.isFinished()) continue;
    out.push_back({nameOf(e->eff.timeLength()), e->pos, e->maxDist});
  }
  return out;
}

std::vector<std::string> HeardSounds::playingNames(WorldSound& ws) const {
  std::vector<std::string> out;
  for (const auto& h : playing(ws)) out.push_back(h.name);
  return out;
}

}  // namespace game_kit
