#pragma once

#include "musicplayer/hydra.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Dx8 {

class DlsCollection;
class Wave;

// One band instrument: a patch over a collection's converted data, with a pool of kit instances.
// An instance plays each key at most once at a time, so a key struck again before it ended gets
// another instance; instances are kept for reuse until the last copy of the font goes.
class SoundFont final {
 public:
  struct Data {
    Data(const DlsCollection& dls, const std::vector<Wave>& wave) : hydra(dls, wave) {}
    Hydra hydra;
  };

  struct Instance {
    Instance()                           = default;
    Instance(const Instance&)            = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance();

    std::bitset<256> alloc;
    tsf* fnt   = nullptr;
    int preset = -1;
    // The kit instance reads the data's sample pool, so a ticket that outlives its font keeps it.
    std::shared_ptr<Data> shData;
    // The font that made the instance, as an identity only (the note trace names it).
    const void* owner = nullptr;
  };

  struct Ticket {
    std::shared_ptr<Instance> impl;
    uint8_t note = 0;
  };

  static std::shared_ptr<Data> shared(const DlsCollection& dls, const std::vector<Wave>& wave);

  SoundFont() = default;
  SoundFont(std::shared_ptr<Data>& data, uint32_t dwPatch);

  Ticket noteOn(uint8_t note, uint8_t velocity);
  void noteOff(Ticket& t);
  // Adds `frames` interleaved stereo frames of every instance to out.
  void mix(float* out, size_t frames);
  bool hasNotes() const;
  void setPan(float p);
  // The band volume is applied by the mixer.
  void setVolume(float) {}

  size_t instanceCount() const;

  // Test seam: every key a font starts, and every key it actually ends, is reported in order with
  // the frame its caller stamped last (the mixer stamps each event's frame before applying it).
  struct NoteEvent {
    bool on          = false;
    int64_t frame    = 0;
    uint8_t note     = 0;
    uint8_t velocity = 0;
    const void* font = nullptr;  // the same for every copy of one font
  };
  using NoteTrace = std::function<void(const NoteEvent&)>;
  static void setNoteTrace(NoteTrace trace);
  static void stampFrame(int64_t frame);

  // The bank the preset lookup uses for a patch: the patch's bank bytes laid out as the
  // converted presets carry them.
  static int bankOf(uint32_t dwPatch);

 private:
  struct Impl {
    ~Impl();
    std::shared_ptr<Data> shData;
    uint32_t dwPatch = 0;
    float pan        = 0.5f;
    std::vector<std::shared_ptr<Instance>> inst;
  };
  std::shared_ptr<Instance> makeInstance();

  std::shared_ptr<Impl> impl;
};

}  // namespace Dx8
