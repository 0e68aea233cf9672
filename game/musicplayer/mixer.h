#pragma once

#include "musicplayer/music.h"
#include "musicplayer/patternlist.h"
#include "musicplayer/soundfont.h"
#include "musicplayer/stylerecords.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Dx8 {

// Plays a music as interleaved 16-bit stereo at 44,100 Hz: chooses pattern after pattern by
// embellishment and groove level, starts and ends notes at exact frames, applies the patterns'
// curves as volume and sums the instruments. Everything but the volume setters runs on the audio
// thread, so the play state is plain and unlocked.
class Mixer final {
 public:
  static constexpr int64_t kRate = 44100;

  Mixer();
  ~Mixer();
  Mixer(const Mixer&)            = delete;
  Mixer& operator=(const Mixer&) = delete;

  void mix(int16_t* out, size_t frames);
  // Taken over at the next step of the next render call, without waiting for the pattern's end.
  void setMusic(const Music& m, DMUS_EMBELLISHT_TYPES e = DMUS_EMBELLISHT_NORMAL);
  void setVolume(float v);
  void setMusicVolume(float v);
  int64_t currentPlayTime() const;

  // One summed float sample as the output takes it.
  static int16_t toPcm16(float x);

 private:
  struct Step {
    int64_t nextOn  = 0;
    int64_t nextOff = 0;
    int64_t samples = 0;
  };

  struct Instr {
    PatternList::InsInternal* ptr = nullptr;
    float volLast                 = 1.0f;
    size_t counter                = 0;
    std::shared_ptr<PatternList::PatternInternal> pattern;
  };

  struct Active {
    int64_t at = 0;
    SoundFont::Ticket ticket;
    Instr* parent = nullptr;
  };

  static int64_t toFrames(uint64_t ms);

  void checkPattern();
  void nextPattern();
  uint8_t getGroove(const Music::Internal& m) const;
  int64_t nextNoteOn(int64_t b0, int64_t rem) const;
  int64_t nextNoteOff(int64_t b0) const;
  Step stepInc(int64_t b0, int64_t rem) const;
  // True when notes were started.
  bool stepApply(int64_t b0, const Step& s);
  void noteOn(int64_t frame);
  void noteOn(const PatternList::Note& note, int64_t frame);
  void noteOff(int64_t frame);
  void endAllNotes();
  void implMix(int16_t* out, int64_t b0, size_t n, float gain);
  bool hasVolumeCurves(const Instr& ins) const;
  void volFromCurve(Instr& ins, int64_t b0, size_t n);
  bool inVariation(const PatternList::InsInternal& ins, uint32_t dwVariation) const;

  std::shared_ptr<Music::Internal> current;
  std::shared_ptr<Music::Internal> nextMus;
  std::atomic<DMUS_EMBELLISHT_TYPES> embellishment{DMUS_EMBELLISHT_NORMAL};
  std::atomic<int64_t> sampleCursor{0};
  std::shared_ptr<PatternList::PatternInternal> pattern;
  int64_t patStart = 0;
  int64_t patEnd   = 0;
  std::atomic<uint32_t> variationCounter{0};
  std::atomic<uint64_t> grooveCounter{0};
  std::atomic<float> volume{1.0f};
  std::vector<Active> active;
  std::list<Instr> uniqInstr;
  std::vector<float> pcm, vol, pcmMix;
};

}  // namespace Dx8
