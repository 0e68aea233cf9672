// Feeds the game's own music player's readers. The first byte chooses the reader; the rest is the file:
//   0 segment: parse, then every track's parts are walked;
//   1 style: parse, then every pattern's length at the style's tempo and the part of each reference;
//   2 DLS collection: parse (with its conversion into SoundFont tables), then one instance of the
//     first instrument's patch plays one note for a few frames.
// A broken file may only end in the readers' runtime error.
#include "musicplayer/dlscollection.h"
#include "musicplayer/riff.h"
#include "musicplayer/segment.h"
#include "musicplayer/style.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

void segment(const uint8_t* data, size_t size) {
  Dx8::Riff riff(data, size);
  const Dx8::Segment s(riff);
  size_t n = 0;
  for (const auto& t : s.track) {
    if (t.sttr) n += t.sttr->styles.size();
    if (t.cord) n += t.cord->subchord.size();
    if (t.cmnd) n += t.cmnd->commands.size();
  }
  if (n > size) std::abort();
}

void style(const uint8_t* data, size_t size) {
  Dx8::Riff riff(data, size);
  const Dx8::Style st(riff);
  uint64_t total = 0;
  for (const auto& p : st.patterns) {
    total += p.timeLength(st.styh.dblTempo);
    for (const auto& r : p.partref) {
      const Dx8::Style::Part* part = st.findPart(r.io.guidPartID);
      if (part != nullptr) total += part->notes.size() + part->curves.size();
    }
  }
  (void)total;
}

void collection(const uint8_t* data, size_t size) {
  Dx8::Riff riff(data, size);
  const Dx8::DlsCollection dls(riff);
  if (!dls.wave.empty()) std::abort();
  uint32_t patch = 0;
  if (!dls.instrument.empty()) {
    const auto& loc = dls.instrument[0].header.Locale;
    patch           = (loc.ulInstrument & 0x7F) | (loc.ulBank & 0x7F) << 8 | ((loc.ulBank >> 8) & 0x7F) << 16;
  }
  Dx8::SoundFont font = dls.toSoundfont(patch);
  auto ticket         = font.noteOn(60, 100);
  std::vector<float> out(2 * 64, 0.0f);
  font.mix(out.data(), 64);
  font.noteOff(ticket);
  font.mix(out.data(), 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  try {
    switch (data[0] % 3) {
      case 0:
        segment(data + 1, size - 1);
        break;
      case 1:
        style(data + 1, size - 1);
        break;
      default:
        collection(data + 1, size - 1);
        break;
    }
  } catch (const std::runtime_error&) {
    // The readers' way of refusing a broken file.
  }
  return 0;
}
