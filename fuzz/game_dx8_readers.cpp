// Feeds the game's own music player's readers. The first byte chooses the reader; the rest is the file:
//   0 segment: parse, then every track's parts are walked;
//   1 style: parse, then every pattern's length at the style's tempo and the part of each reference;
//   2 DLS collection: parse (with its conversion into SoundFont tables), then one instance of the
//     first instrument's patch plays one note for a few frames;
//   3 style as a theme: written to a file that a fixed segment names (with a chord), then loaded and
//     compiled into a pattern list and a music.
// A broken file may only end in the readers' runtime error.
#include "musicplayer/directmusic.h"
#include "musicplayer/dlscollection.h"
#include "musicplayer/music.h"
#include "musicplayer/riff.h"
#include "musicplayer/segment.h"
#include "musicplayer/style.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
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

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

Bytes chunk(const char* id, const Bytes& body) {
  Bytes out(id, id + 4);
  put32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2) out.push_back(0);
  return out;
}

Bytes container(const char* id, const char* type, const std::vector<Bytes>& children) {
  Bytes body(type, type + 4);
  for (auto& c : children) body.insert(body.end(), c.begin(), c.end());
  return chunk(id, body);
}

// A segment naming "s.sty" in its style track, with a chord track of key root 5.
Bytes themeSegment() {
  Bytes file;
  for (char16_t c : std::u16string(u"s.sty")) {
    file.push_back(uint8_t(c));
    file.push_back(0);
  }
  file.insert(file.end(), {0, 0});
  Bytes crdh;
  put32(crdh, 0x05000000);
  const Bytes styles =
      container("RIFF", "DMTK",
                {container("LIST", "sttr",
                           {container("LIST", "strf", {container("LIST", "DMRF", {chunk("file", file)})})})});
  const Bytes chord = container("RIFF", "DMTK", {container("LIST", "cord", {chunk("crdh", crdh)})});
  return container("RIFF", "DMSG", {container("LIST", "trkl", {styles, chord})});
}

struct ThemeFolder {
  std::string path;
  ThemeFolder() {
    char pattern[] = "/tmp/fuzz_game_dx8_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path            = std::string(pattern) + "/";
    const Bytes seg = themeSegment();
    std::ofstream(path + "t.sgt", std::ios::binary)
        .write(reinterpret_cast<const char*>(seg.data()), std::streamsize(seg.size()));
  }
  ~ThemeFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

void theme(const uint8_t* data, size_t size) {
  static ThemeFolder folder;
  std::ofstream(folder.path + "s.sty", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  Dx8::DirectMusic dm;
  dm.addPath(std::u16string(folder.path.begin(), folder.path.end()));
  const Dx8::PatternList list = dm.load(u"t.sgt");
  Dx8::Music music;
  music.addPattern(list);
  for (const auto& p : music.impl->pptn)
    for (const auto& n : p->waves)
      // A fixed note keeps the low byte of its music value, so only the instrument link is checked.
      if (n.inst < p->instruments.data() || n.inst >= p->instruments.data() + p->instruments.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  try {
    switch (data[0] % 4) {
      case 0:
        segment(data + 1, size - 1);
        break;
      case 1:
        style(data + 1, size - 1);
        break;
      case 2:
        collection(data + 1, size - 1);
        break;
      default:
        theme(data + 1, size - 1);
        break;
    }
  } catch (const std::runtime_error&) {
    // The readers' way of refusing a broken file.
  }
  return 0;
}
