/*
 * Supplies what playing a segment needs without files or real randomness: callbacks that serve
 * named byte vectors and scripted numbers, and builders for a sine collection and a whole scene.
 * buildScene() turns the scene's settings into file bytes, putScene() copies those into a
 * resolver, and the library then asks for them by name through resolve(). The pieces find each
 * other by GUIDs and file names that are repeated in several places here, so they must be changed
 * together.
 */
#include "playbackkit.h"

#include <sonvek/band.h>
#include <sonvek_kit/testheap.h>

#include <cmath>
#include <cstring>

namespace sonvek_kit {

// Uses find() so that asking about an unknown name gives 0 without adding an entry.
size_t MemoryResolver::requests(const std::string& name) const {
  auto it = requests_.find(name);
  return it == requests_.end() ? 0 : it->second;
}

void* MemoryResolver::resolve(void* context, const char* file, size_t* length) {
  auto* self = static_cast<MemoryResolver*>(context);
  // Counted before the lookup, so requests for names that were not put are counted too. Such a
  // request returns null and leaves `*length` untouched.
  ++self->requests_[file];
  auto it = self->files_.find(file);
  if (it == self->files_.end()) return nullptr;
  *length = it->second.size();
  return dmBuffer(it->second.data(), it->second.size());
}

ScriptedRandom::ScriptedRandom(std::vector<uint32_t> values) : values_(std::move(values)) {
  // The library keeps a pointer to this object, which is why the class cannot be copied and the
  // destructor has to unregister it.
  Dm_setRandomNumberGenerator(&ScriptedRandom::draw, this);
}

ScriptedRandom::~ScriptedRandom() {
  Dm_setRandomNumberGenerator(nullptr, nullptr);
}

// With the values 3 and 5, four draws give 3, 5, 5, 5 and drawn() reports 4, since the index keeps
// counting past the end. An empty script gives 0 and counts nothing.
uint32_t ScriptedRandom::draw(void* context) {
  auto* self = static_cast<ScriptedRandom*>(context);
  if (self->values_.empty()) return 0;
  size_t at = self->next_ < self->values_.size() ? self->next_ : self->values_.size() - 1;
  ++self->next_;
  return self->values_[at];
}

Bytes sinePcm(double hz, uint32_t rate, uint32_t frames) {
  Pack p;
  // 16383 is half of the 16-bit maximum, so the rounded value fits the cast. `rate` must not be
  // zero.
  for (uint32_t i = 0; i < frames; ++i)
    p.i16(int16_t(std::lround(16383.0 * std::sin(2.0 * M_PI * hz * double(i) / double(rate)))));
  return p;
}

Bytes sineCollection(const std::vector<SineInstrument>& instruments, const std::vector<SineWave>& waves,
                     uint8_t guidSeed) {
  std::vector<Bytes> ins;
  for (const SineInstrument& instrument : instruments) {
    // at() throws for an instrument whose wave index is out of range, rather than writing a broken
    // link.
    const SineWave& w = waves.at(instrument.wave);
    WaveSampleSpec sample;
    sample.unityNote = w.unity;
    if (w.loop) {
      sample.loopCount  = 1;
      sample.loopStart  = 0;
      // The loop is only free of a click when the frames hold whole cycles. The defaults do: 440
      // Hz at 44000 gives 100 frames a cycle, and 4400 frames are 44 cycles.
      sample.loopLength = w.frames;
    }
    std::vector<Bytes> region{rgnh(0, 127, 0, 127, 0, 0), wsmp(sample), wlnk(0, 0, 1, instrument.wave)};
    // Names are narrowed one code unit at a time, so only ASCII survives unchanged.
    std::vector<Bytes> children{
        insh(1, instrument.bank, instrument.program), list("lrgn", {list("rgn ", region)}),
        list("INFO", {chunk("INAM", text8(std::string(instrument.name.begin(), instrument.name.end())))})};
    if (!instrument.articulation.empty())
      children.push_back(articulatorList("lart", {articulator("art1", instrument.articulation)}));
    ins.push_back(list("ins ", children));
  }
  std::vector<Bytes> pool;
  std::vector<uint32_t> offsets;
  uint32_t offset = 0;
  for (const SineWave& w : waves) {
    WaveSampleSpec sample;
    sample.unityNote = w.unity;
    Bytes form =
        wave(fmtPcm(1, w.rate), sinePcm(w.hz, w.rate, w.frames),
             {wsmp(sample), list("INFO", {chunk("INAM", text8(std::string(w.name.begin(), w.name.end())))})});
    // Each offset is the total size of the forms before it, headers included: forms of 100 and 60
    // bytes get the offsets 0 and 100. The order must stay that of `waves`, because regions link
    // by index.
    offsets.push_back(offset);
    offset += uint32_t(form.size());
    pool.push_back(form);
  }
  return dlsFile({chunk("dlid", guidBytes(guidSeed)), colh(uint32_t(instruments.size())), ptbl(offsets),
                  list("lins", ins), list("wvpl", pool)});
}

// Reads the settings and overwrites the four byte vectors, so it must run again after a setting
// changes.
void buildScene(Scene& scene) {
  ReferenceSpec collection;
  // Must equal the default seed of sineCollection(), which builds the collection below without
  // naming one.
  collection.guid = guidBytes(0x70);
  collection.name = u"Sine";
  collection.file = u"sine.dls";
  std::vector<InstrumentSpec> instruments;
  for (uint32_t i = 0; i < scene.parts; ++i) {
    InstrumentSpec instrument;
    instrument.patch      = 0;
    instrument.channel    = i;
    instrument.flags      = DmInstrument_VALID_PATCH | DmInstrument_VALID_VOLUME | DmInstrument_VALID_PAN;
    instrument.volume     = 127;
    instrument.pan        = 64;
    instrument.collection = collection;
    instruments.push_back(instrument);
  }
  scene.band       = bandForm(instruments, u"Scene band");
  scene.collection = sineCollection({SineInstrument{}}, {SineWave{}});

  std::vector<Bytes> styleChildren{styh(4, 4, 2, scene.tempo), chunk("guid", guidBytes(0x50)),
                                   unfo(u"Scene style")};
  std::vector<Bytes> patternChildren{ptnh(4, 4, 2, 1, 100, 0, 2), unfo(u"Groove")};
  for (uint32_t i = 0; i < scene.parts; ++i) {
    PartSpec part;
    part.variationChoices[0] = 1;
    part.measures            = 2;
    // The same id goes into the part and its reference, and `i` is both the logical part and the
    // band channel; that chain leads part i to its instrument.
    part.partId              = guidBytes(uint8_t(0x40 + i));
    styleChildren.push_back(partList({prth(part), noteChunk(23, scene.notes), curveChunk(32, scene.curves)}));
    PartRefSpec ref;
    ref.partId        = part.partId;
    ref.logicalPartId = uint16_t(i);
    patternChildren.push_back(partReference(ref, u"Part"));
  }
  styleChildren.push_back(patternList(patternChildren));
  scene.style = styleFile(styleChildren);

  ReferenceSpec styleRef;
  styleRef.guid = guidBytes(0x50);
  styleRef.name = u"Scene style";
  styleRef.file = u"scene.sty";
  ChordItem chord;
  chord.name = u"C";
  SubChordItem sub;
  sub.chordPattern = 0x91;
  sub.scalePattern = 0xAB5AB5;
  sub.levels       = 1;
  chord.subchords  = {sub};
  CommandItem groove;
  groove.command     = 0;
  groove.grooveLevel = 50;
  // The band is embedded here, so it has to be built first, while the style is only referenced.
  // The groove level of 50 lies within the pattern's range of 1 to 100.
  scene.segment      = segmentFile(
           {segh(scene.repeats, scene.length, 0, 0, 0, 0), unfo(u"Scene"),
            list("trkl", {track({tempoChunk(16, {{0, scene.tempo}})}), track({bandTrackForm({{0, scene.band}})}),
                          track({styleTrackList({{0, styleRef}})}), track({chordTrackList({chord})}),
                          track({commandChunk(11, {groove})})})});
}

// Copies the bytes as they are now, so call it after buildScene(). The names must match those in
// the references; the band needs no entry of its own.
void putScene(MemoryResolver& resolver, const Scene& scene) {
  resolver.put("scene.sgt", scene.segment);
  resolver.put("scene.sty", scene.style);
  resolver.put("sine.dls", scene.collection);
}

}  // namespace sonvek_kit
