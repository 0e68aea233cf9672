// Fixtures for the music library's playing half: an in-memory resolver, a scripted random source,
// sine collections, and a small playable scene (segment, style, band and collection files).
#pragma once

#include <sonvek/sonvek.h>
#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/musicforms.h>

#include <map>
#include <string>
#include <vector>

namespace sonvek_kit {

// Files by name. The callback hands out a Dm_alloc copy (the library frees it with Dm_free) and
// counts the requests per name.
class MemoryResolver {
 public:
  void put(const std::string& name, Bytes bytes) { files_[name] = std::move(bytes); }
  size_t requests(const std::string& name) const;
  static void* resolve(void* context, const char* file, size_t* length);

 private:
  std::map<std::string, Bytes> files_;
  std::map<std::string, size_t> requests_;
};

// While alive, Dm_rand returns the values in turn (the last one over and over once they run out).
class ScriptedRandom {
 public:
  explicit ScriptedRandom(std::vector<uint32_t> values);
  ~ScriptedRandom();
  ScriptedRandom(const ScriptedRandom&)            = delete;
  ScriptedRandom& operator=(const ScriptedRandom&) = delete;
  size_t drawn() const { return next_; }

 private:
  static uint32_t draw(void* context);
  std::vector<uint32_t> values_;
  size_t next_ = 0;
};

// 16-bit PCM of a sine at `hz` (amplitude 0.5 of full scale).
Bytes sinePcm(double hz, uint32_t rate, uint32_t frames);

struct SineWave {
  double hz           = 440.0;
  uint32_t rate       = 44000;
  uint32_t frames     = 4400;
  uint16_t unity      = 69;
  bool loop           = true;  // the whole wave loops
  std::u16string name = u"sine";
};
struct SineInstrument {
  uint32_t bank = 0, program = 0;
  uint32_t wave = 0;  // index into the waves
  std::vector<ConnectionSpec> articulation;
  std::u16string name = u"Sine";
};
// A collection with the given GUID seed; one full-range region per instrument.
Bytes sineCollection(const std::vector<SineInstrument>& instruments, const std::vector<SineWave>& waves,
                     uint8_t guidSeed = 0x70);

// A playable scene: "scene.sgt" (tempo, band, style, chord and command tracks), "scene.sty"
// (`parts` parts, one two-measure groove pattern), "sine.dls" (program 0, 440 Hz at key 69). Part
// i plays `notes` (FIXED play mode: music value = key) on channel i in variation 1.
struct Scene {
  double tempo     = 100.0;
  uint32_t repeats = 0;
  uint32_t length  = 6144;
  uint32_t parts   = 1;
  std::vector<NoteSpec> notes;
  std::vector<CurveSpec> curves;
  Bytes segment, style, band, collection;
};
void buildScene(Scene& scene);
// The scene's files in a resolver.
void putScene(MemoryResolver& resolver, const Scene& scene);

}  // namespace sonvek_kit
